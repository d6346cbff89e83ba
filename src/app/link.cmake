# The ring link and everything that talks to the ring through it: the BLE
# central interface, the virtual ring, the link itself, the notification
# router and the device settings commands.  Core only: no GUI libraries.
varek_core_module(link
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/blecentral.h
        ${CMAKE_CURRENT_LIST_DIR}/blecentral.cpp
    LIBS varek_protocol QCoro6::Core)
