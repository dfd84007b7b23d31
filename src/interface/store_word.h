// SPDX-License-Identifier: MIT
// StoreWord: one aligned word of the interface table, stored whole.
//
// DeviceGetInterface stores every word of the table with it. Every call
// stores the value the word already holds after the first call, so a host
// reading the table while another device starts (on another thread) sees the
// final value at every moment, never a cleared or torn word.
//
// The one place where the module's code differs between compilers:
//   - gcc and clang (the Linux build, the mingw-w64 image): a relaxed atomic
//     store, so that the language, and ThreadSanitizer, agree that the
//     concurrent stores of the same value are no race;
//   - the Microsoft compiler (and clang-cl, which stands in for it here),
//     which has no __atomic builtins: a volatile store. Under /volatile:ms,
//     the Microsoft compiler's default for x86 and a flag of the Microsoft-ABI
//     build, a volatile access of an aligned word is one access of the whole
//     word with release semantics, which is at least what the relaxed store
//     promises.
// On 32-bit x86 both are the same single mov of an aligned word.
#ifndef TR917_INTERFACE_STORE_WORD_H
#define TR917_INTERFACE_STORE_WORD_H

namespace tr917 {

// The volatile form, which every compiler accepts; the Microsoft compiler's.
template <typename Word>
inline void StoreWordVolatile(Word* slot, Word value) {
    *static_cast<volatile Word*>(slot) = value;
}

#if defined(__GNUC__) && !defined(_MSC_VER)
// The atomic form of gcc and clang.
template <typename Word>
inline void StoreWordAtomic(Word* slot, Word value) {
    __atomic_store_n(slot, value, __ATOMIC_RELAXED);
}

template <typename Word>
inline void StoreWord(Word* slot, Word value) {
    StoreWordAtomic(slot, value);
}
#else
template <typename Word>
inline void StoreWord(Word* slot, Word value) {
    StoreWordVolatile(slot, value);
}
#endif

}  // namespace tr917

#endif
