# SPDX-License-Identifier: MIT
# The Windows kernel image: 32-bit x86 Windows (PE32), cross-built with
# Debian's mingw-w64 for i686 (package g++-mingw-w64-i686). Only the compiler
# and binutils are used, together with mingw-w64's import library of the
# kernel; no mingw-w64 header and no mingw-w64 runtime goes into the image.
# How the module is compiled and the image linked: cmake/KernelFlags.cmake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(TR917_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TR917_MINGW_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TR917_MINGW_TRIPLET}-g++)
set(CMAKE_RC_COMPILER ${TR917_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${TR917_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${TR917_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${TR917_MINGW_TRIPLET}-objdump CACHE FILEPATH "")

# The compiler checks only compile: the image links nothing of mingw's
# run-time, so whether a hosted mingw program links is beside the point.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Nothing is looked up on the build machine for the target.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
