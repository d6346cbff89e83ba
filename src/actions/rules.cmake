# Pure action rules: shortcut strings, mouse labels, media names, macro
# clamps.  No host input here; the runtime and the profile codec share them.
varek_core_module(actionrules
    SOURCES
        ${CMAKE_CURRENT_SOURCE_DIR}/shortcut_rules.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/mouse_labels.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/media_names.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/macro_rules.cpp
    LIBS nlohmann_json::nlohmann_json)
