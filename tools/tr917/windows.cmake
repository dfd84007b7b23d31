# SPDX-License-Identifier: MIT
# tr917.exe: the tool built for 32-bit Windows with mingw-w64 (win32-host
# preset), included from the top CMakeLists.txt. The same sources as on
# Linux, over the simulated host, the bus mapping and the registry stand-in
# built for Windows; it loads the win32-driver build's tr917.sys (or the
# Microsoft-ABI one, --module) and binds its kernel imports itself
# (host/sim/loader_windows.cpp). What is Linux's alone (a real bus, tune)
# it refuses: tools/tr917/lib/os.h.
set(TR917_DRIVER_IMAGE "${PROJECT_SOURCE_DIR}/build/win-driver/src/tr917.sys"
    CACHE FILEPATH "The kernel image the Windows programs load (win32-driver preset)")

# CLI11, nlohmann-json and {fmt} are header-only and the same for every
# target: Debian's copies serve the cross build too, through a folder of
# this build that links to their three folders alone, so that the cross
# compiler sees nothing else of the build machine's /usr/include.
set(links ${CMAKE_BINARY_DIR}/host-headers)
foreach(header CLI/CLI.hpp nlohmann/json.hpp fmt/format.h)
  get_filename_component(folder ${header} DIRECTORY)
  find_path(TR917_HEADERS_${folder} ${header} NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  file(MAKE_DIRECTORY ${links})
  file(CREATE_LINK ${TR917_HEADERS_${folder}}/${folder} ${links}/${folder} SYMBOLIC)
endforeach()
add_library(tr917_host_headers INTERFACE)
target_include_directories(tr917_host_headers SYSTEM INTERFACE ${links})

add_subdirectory(host/platform)
add_subdirectory(host/sim)
add_subdirectory(host/i2cdev)
add_subdirectory(tools/tr917)

# In the Windows kit (cmake/WindowsKit.cmake) as bin/x86/tr917.exe, stripped
# of its symbols and debugging information (a ninth of the size); below it,
# in bin/x86/mingw-w64/, the image it loads by default.
install(TARGETS tr917-tool RUNTIME DESTINATION bin/x86 COMPONENT kit EXCLUDE_FROM_ALL)
install(CODE "execute_process(COMMAND ${CMAKE_STRIP}
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/x86/tr917.exe\" COMMAND_ERROR_IS_FATAL ANY)"
        COMPONENT kit EXCLUDE_FROM_ALL)
