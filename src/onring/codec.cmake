# The binary profile codec: format tables, compiler, decoder.
varek_core_module(onring
    SOURCES
        ${CMAKE_CURRENT_SOURCE_DIR}/profile_format.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/profile_compiler.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/profile_decoder.cpp
    LIBS varek_protocol varek_actionrules nlohmann_json::nlohmann_json)
