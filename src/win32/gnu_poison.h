// SPDX-License-Identifier: MIT
// Force-included into every file of the module by the Microsoft-ABI build
// (cmake/KernelFlagsMsvc.cmake): the names of gcc's builtins, attributes and
// keywords that the Microsoft compiler does not have. A use of one is an
// error at the line that uses it, in this build, and not first in an
// integrator's. (The GNU syntax extensions are errors through -Wgnu; any other
// __builtin_, __atomic_ or __sync_ name through cmake/check-portable-source.)
// clang-cl stands in for the Microsoft compiler here; the Microsoft compiler
// itself has none of these names, and does not know the pragma.
#if defined(__clang__)
#pragma clang poison __attribute__ __extension__ __typeof__ __typeof typeof
#pragma clang poison __asm__ __asm asm __label__ __auto_type __int128
#pragma clang poison __atomic_load_n __atomic_store_n __atomic_exchange_n
#pragma clang poison __atomic_compare_exchange_n __atomic_fetch_add
#pragma clang poison __atomic_fetch_sub __atomic_fetch_or __atomic_fetch_and
#pragma clang poison __atomic_thread_fence __sync_synchronize
#pragma clang poison __sync_fetch_and_add __sync_lock_test_and_set
#pragma clang poison __sync_bool_compare_and_swap __sync_val_compare_and_swap
#pragma clang poison __builtin_memset __builtin_memcpy __builtin_memmove
#pragma clang poison __builtin_memcmp __builtin_strlen __builtin_expect
#pragma clang poison __builtin_unreachable __builtin_trap __builtin_clz
#pragma clang poison __builtin_ctz __builtin_popcount __builtin_bswap16
#pragma clang poison __builtin_bswap32
#pragma clang poison __builtin_add_overflow __builtin_sub_overflow
#pragma clang poison __builtin_mul_overflow __builtin_constant_p
#pragma clang poison __builtin_prefetch __builtin_assume_aligned
#endif
