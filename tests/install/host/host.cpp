// SPDX-License-Identifier: MIT
// The host of host.c, compiled as C++: the installed header must serve both.
#include "host.c"
