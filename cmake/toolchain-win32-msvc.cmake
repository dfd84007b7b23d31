# SPDX-License-Identifier: MIT
# The Windows kernel image built as the Microsoft toolchain builds it: the
# Microsoft ABI (i686-pc-windows-msvc), compiled by clang-cl and linked by
# lld-link, Debian's LLVM stand-ins for cl.exe and link.exe (packages
# clang-tools-14 and lld-14). No Windows SDK or WDK is used: the module
# declares what it takes from the kernel itself (src/kernel/registry.h), and
# the kernel's import library is made by the build from the module's own
# list of those services (src/win32/ntoskrnl.def, with llvm-dlltool).
# How the module is compiled and the image linked: cmake/KernelFlags.cmake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(TR917_LLVM_SUFFIX -14 CACHE STRING "The suffix of Debian's versioned LLVM tools")
set(CMAKE_C_COMPILER clang-cl${TR917_LLVM_SUFFIX})
set(CMAKE_CXX_COMPILER clang-cl${TR917_LLVM_SUFFIX})
set(CMAKE_C_COMPILER_TARGET i686-pc-windows-msvc)
set(CMAKE_CXX_COMPILER_TARGET i686-pc-windows-msvc)
set(CMAKE_LINKER lld-link${TR917_LLVM_SUFFIX} CACHE FILEPATH "")
set(CMAKE_AR llvm-lib${TR917_LLVM_SUFFIX} CACHE FILEPATH "")
set(CMAKE_RC_COMPILER llvm-rc${TR917_LLVM_SUFFIX} CACHE FILEPATH "")
set(CMAKE_MT llvm-mt${TR917_LLVM_SUFFIX} CACHE FILEPATH "")
set(TR917_DLLTOOL llvm-dlltool${TR917_LLVM_SUFFIX} CACHE FILEPATH "")

# The compiler checks only compile: nothing of a Windows SDK is there to link
# a hosted test program against, nor needed by the image.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
