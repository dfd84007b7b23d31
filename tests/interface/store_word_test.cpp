// SPDX-License-Identifier: MIT
// StoreWord, the one compiler-specific form in the module's code: both of its
// forms (the atomic one of gcc and clang, the volatile one of the Microsoft
// compiler) store exactly the one word they are given, of either kind that
// the interface table holds, and leave the words beside it alone.
#include <gtest/gtest.h>

#include <cstdint>

#include "interface/store_word.h"
#include "tr917.h"

namespace {

uint32_t TR917_CALL StateSizeA() { return 1; }
uint32_t TR917_CALL StateSizeB() { return 2; }

struct AtomicForm {
    template <typename W>
    static void Store(W* slot, W value) { tr917::StoreWordAtomic(slot, value); }
};
struct VolatileForm {
    template <typename W>
    static void Store(W* slot, W value) { tr917::StoreWordVolatile(slot, value); }
};
struct ChosenForm {
    template <typename W>
    static void Store(W* slot, W value) { tr917::StoreWord(slot, value); }
};

template <typename Form>
class StoreWordTest : public ::testing::Test {};
using Forms = ::testing::Types<AtomicForm, VolatileForm, ChosenForm>;
TYPED_TEST_SUITE(StoreWordTest, Forms);

TYPED_TEST(StoreWordTest, StoresTheWholeWordAndNothingBeside) {
    struct {
        uint32_t before = 0xA5A5A5A5u;
        uint32_t word = 0xFFFFFFFFu;
        GetStateSizeFn entry = &StateSizeA;
        uint32_t after = 0x5A5A5A5Au;
    } table;
    TypeParam::Store(&table.word, uint32_t{0x00000100u});
    TypeParam::Store(&table.entry, GetStateSizeFn{&StateSizeB});
    EXPECT_EQ(table.word, 0x00000100u);
    EXPECT_EQ(table.entry, &StateSizeB);
    EXPECT_EQ(table.entry(), 2u);
    EXPECT_EQ(table.before, 0xA5A5A5A5u);
    EXPECT_EQ(table.after, 0x5A5A5A5Au);
}

}  // namespace
