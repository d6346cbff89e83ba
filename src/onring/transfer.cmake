# The profile transfer: flash and readback over the ring link.
varek_core_module(transfer
    SOURCES
        ${CMAKE_CURRENT_SOURCE_DIR}/transfer.h
        ${CMAKE_CURRENT_SOURCE_DIR}/transfer.cpp
    LIBS varek_link varek_onring varek_store QCoro6::Core ZLIB::ZLIB nlohmann_json::nlohmann_json)
