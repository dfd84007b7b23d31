// SPDX-License-Identifier: MIT
// A deliberate fault for the symbol check: module-style code that calls into
// the C library. The check must name malloc.
#include <stddef.h>

extern "C" void* malloc(size_t size);

extern "C" void* SymbolsCheckFixture(size_t size) { return malloc(size); }
