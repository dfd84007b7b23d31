# SPDX-License-Identifier: MIT
# The product target: 32-bit x86 Linux (ILP32), built with Debian's compilers
# for i386 and its multiarch i386 libraries. i686-linux-gnu-gcc and
# i686-linux-gnu-g++ are the native compilers on an i386 machine (packages
# gcc, g++) and the cross compilers on amd64 (gcc-i686-linux-gnu,
# g++-i686-linux-gnu): the same names on both, and on amd64 the compilers
# that Debian's own cross build of the packages uses too
# (crossbuild-essential-i386), so that both live on one machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_PREFIX_PATH /usr/lib/i386-linux-gnu/cmake)
