# The ring link and everything that talks to the ring through it: the BLE
# central interface, the virtual ring, the link itself, the notification
# router and the device settings commands.  Core only: no GUI libraries.
varek_core_module(link
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/blecentral.h
        ${CMAKE_CURRENT_LIST_DIR}/blecentral.cpp
        ${CMAKE_CURRENT_LIST_DIR}/virtualring_firmware.h
        ${CMAKE_CURRENT_LIST_DIR}/virtualring_firmware.cpp
        ${CMAKE_CURRENT_LIST_DIR}/virtualcentral.h
        ${CMAKE_CURRENT_LIST_DIR}/virtualcentral.cpp
        ${CMAKE_CURRENT_LIST_DIR}/asyncevent.h
        ${CMAKE_CURRENT_LIST_DIR}/asyncevent.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ringlink.h
        ${CMAKE_CURRENT_LIST_DIR}/ringlink.cpp
        ${CMAKE_CURRENT_LIST_DIR}/notificationrouter.h
        ${CMAKE_CURRENT_LIST_DIR}/notificationrouter.cpp
        ${CMAKE_CURRENT_LIST_DIR}/devicecommands.h
        ${CMAKE_CURRENT_LIST_DIR}/devicecommands.cpp
    LIBS varek_protocol varek_store QCoro6::Core ZLIB::ZLIB)
