# The host-action runtime: runner, keyboard, mouse, media, volume, macros,
# with the native host-input backend of ${VAREK_PLATFORM} and the recording
# backend used by tests and dry runs.
set(_actions_dir ${CMAKE_CURRENT_SOURCE_DIR})
set(VAREK_ACTIONS_BACKEND_SOURCES "")
set(VAREK_ACTIONS_BACKEND_LIBS "")
if(VAREK_PLATFORM STREQUAL "x11")
    find_package(X11 REQUIRED)
    if(NOT X11_XTest_FOUND)
        message(FATAL_ERROR "libXtst (XTest) is required for host input on X11")
    endif()
    list(APPEND VAREK_ACTIONS_BACKEND_SOURCES ${_actions_dir}/x11/x11_host_input.cpp
                                               ${_actions_dir}/nonwindows/no_windows_apis.cpp)
    # Wayland sessions: the desktop portal, chosen at run time.
    list(APPEND VAREK_ACTIONS_BACKEND_SOURCES ${_actions_dir}/portal/remotedesktop_session.h
                                               ${_actions_dir}/portal/remotedesktop_session.cpp
                                               ${_actions_dir}/portal/portal_host_input.h
                                               ${_actions_dir}/portal/portal_host_input.cpp)
    list(APPEND VAREK_ACTIONS_BACKEND_LIBS X11::X11 X11::Xtst Qt6::DBus varek_store)
    set(VAREK_ACTIONS_PORTAL ON)
elseif(VAREK_PLATFORM STREQUAL "windows")
    list(APPEND VAREK_ACTIONS_BACKEND_SOURCES ${_actions_dir}/windows/windows_host_input.cpp)
    list(APPEND VAREK_ACTIONS_BACKEND_LIBS user32 ole32 shell32)
elseif(VAREK_PLATFORM STREQUAL "macos")
    list(APPEND VAREK_ACTIONS_BACKEND_SOURCES ${_actions_dir}/macos/macos_host_input.cpp
                                               ${_actions_dir}/nonwindows/no_windows_apis.cpp)
    list(APPEND VAREK_ACTIONS_BACKEND_LIBS "-framework ApplicationServices" "-framework Carbon")
endif()

varek_core_module(actions
    SOURCES
        ${_actions_dir}/hostinput.h
        ${_actions_dir}/hostinput.cpp
        ${_actions_dir}/keysyms.h
        ${_actions_dir}/keysyms.cpp
        ${_actions_dir}/input_backend.h
        ${_actions_dir}/input_backend.cpp
        ${_actions_dir}/process_runner.cpp
        ${_actions_dir}/keyboard.cpp
        ${_actions_dir}/mouse.h
        ${_actions_dir}/mouse.cpp
        ${_actions_dir}/mediacontroller.cpp
        ${_actions_dir}/volumecontroller.cpp
        ${_actions_dir}/opener.cpp
        ${_actions_dir}/action_runner.cpp
        ${_actions_dir}/host_actions.cpp
        ${_actions_dir}/recording/recording_host_input.cpp
        ${VAREK_ACTIONS_BACKEND_SOURCES}
    LIBS varek_actionrules varek_protocol nlohmann_json::nlohmann_json ${VAREK_ACTIONS_BACKEND_LIBS})
if(VAREK_ACTIONS_PORTAL)
    target_compile_definitions(varek_actions PUBLIC VAREK_PORTAL_INPUT)
endif()

# The Windows backend cannot run here, but it must keep compiling.
varek_windows_crosscheck(actions_windows_crosscheck ${_actions_dir}/windows/windows_host_input.cpp)
