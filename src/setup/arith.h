// SPDX-License-Identifier: MIT
// Signed 32-bit arithmetic as the computations define it: sums and products
// wrap in two's complement (divisions are C++'s own, truncating toward zero).
// C++ leaves signed overflow undefined, so the wrapping operations go through
// unsigned arithmetic; the conversion back is modular since C++20.
#ifndef TR917_SETUP_ARITH_H
#define TR917_SETUP_ARITH_H

#include <stdint.h>

namespace tr917 {

constexpr int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) +
                                static_cast<uint32_t>(b));
}

constexpr int32_t WrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) *
                                static_cast<uint32_t>(b));
}

constexpr int32_t Clamp(int32_t x, int32_t lo, int32_t hi) {
    if (x < lo) {
        return lo;
    }
    if (x > hi) {
        return hi;
    }
    return x;
}

}  // namespace tr917

#endif
