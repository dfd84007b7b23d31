# Windows test programs: 32-bit x86 Windows user-mode executables (PE32),
# cross-built with Debian's mingw-w64 for i686 (package g++-mingw-w64-i686)
# and run under Wine. These are ordinary hosted programs: the compiler's
# POSIX thread model gives them the whole C++ library (std::mutex included),
# and they are linked statically, so Wine needs no DLL of the compiler's.
# The kernel image itself is built by the win32-driver preset
# (toolchain-win32-driver.cmake) and only loaded by these programs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(TR917_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TR917_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TR917_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TR917_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${TR917_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${TR917_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
