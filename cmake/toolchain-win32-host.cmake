# SPDX-License-Identifier: MIT
# Windows test programs: 32-bit x86 Windows user-mode executables (PE32),
# cross-built with Debian's mingw-w64 for i686 (package g++-mingw-w64-i686)
# and run under Wine. The same cross tools as the kernel image's, but for the
# compiler of the POSIX thread model: these are ordinary hosted programs and
# get the whole C++ library (std::mutex included); tests/wine links them
# statically, so Wine needs no DLL of the compiler's. The kernel image itself
# is built by the win32-driver preset and only loaded by these programs.
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-win32-driver.cmake)
set(CMAKE_C_COMPILER ${TR917_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TR917_MINGW_TRIPLET}-g++-posix)
