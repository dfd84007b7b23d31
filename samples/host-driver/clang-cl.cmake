# SPDX-License-Identifier: MIT
# CMake toolchain for the sample's Microsoft-ABI build off Windows: LLVM's
# clang-cl (for cl) and lld-link (for link), for i686-pc-windows-msvc. The
# Windows SDK headers that tr917.h includes (guiddef.h, tvout.h) come from
# mingw-w64's folder, MINGW_INCLUDE.
#   cmake -S . -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE=clang-cl.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(LLVM_SUFFIX "-14" CACHE STRING "The suffix of the LLVM tools' names (Debian: -14)")
set(CMAKE_C_COMPILER clang-cl${LLVM_SUFFIX})
set(CMAKE_C_COMPILER_TARGET i686-pc-windows-msvc)
set(CMAKE_LINKER lld-link${LLVM_SUFFIX} CACHE FILEPATH "")
set(CMAKE_AR llvm-lib${LLVM_SUFFIX} CACHE FILEPATH "")
set(CMAKE_MT llvm-mt${LLVM_SUFFIX} CACHE FILEPATH "")
set(CMAKE_RC_COMPILER llvm-rc${LLVM_SUFFIX} CACHE FILEPATH "")
set(MINGW_INCLUDE /usr/share/mingw-w64/include CACHE PATH "mingw-w64's Windows headers")
set(CMAKE_C_FLAGS_INIT "/imsvc ${MINGW_INCLUDE}")
# Nothing of a Windows SDK is there to link a test program against.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
