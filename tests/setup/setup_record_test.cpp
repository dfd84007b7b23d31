// SPDX-License-Identifier: MIT
// The setup record is the whole interface between the pass and the
// computations.
#include <gtest/gtest.h>

#include <cstdint>

#include "setup/setup.h"
#include "setup_test_support.h"

namespace tr917 {
namespace {

// Each computation writes all of its own fields of the record and no other:
// the pass relies on the record being the whole interface.
TEST(SetupRecord, EachComputationWritesExactlyItsOwnFields) {
    struct Owner {
        const char* Name;
        bool (*Compute)(SetupParams*);
        int First;  // field numbers, 1-based as the record lists them
        int Last;
    };
    const Owner owners[] = {
        {"ComputeTiming", ComputeTiming, 15, 32},
        {"ComputeClock", ComputeClock, 33, 34},
        {"ComputeFilters", ComputeFilters, 35, 36},
        {"ComputeLevels", ComputeLevels, 37, 63},
    };
    constexpr uint32_t kUntouched = 0xDEADBEEF;
    for (const Owner& o : owners) {
        for (int32_t s = 0; s < kStandardCount; ++s) {
            SetupParams p = test::Timed(test::FirstPassInputs(0, s));  // the clock reads the timing
            uint32_t* words = reinterpret_cast<uint32_t*>(&p);
            for (int field = o.First; field <= o.Last; ++field) {
                words[field - 1] = kUntouched;
            }
            SetupParams before = p;
            EXPECT_TRUE(o.Compute(&p)) << o.Name;
            const uint32_t* after = reinterpret_cast<const uint32_t*>(&p);
            const uint32_t* was = reinterpret_cast<const uint32_t*>(&before);
            for (int field = 1; field <= 63; ++field) {
                const bool own = field >= o.First && field <= o.Last;
                if (own) {
                    EXPECT_NE(after[field - 1], kUntouched)
                        << o.Name << " left field " << field << " unset, " << test::StandardName(s);
                } else {
                    EXPECT_EQ(after[field - 1], was[field - 1])
                        << o.Name << " wrote field " << field << ", " << test::StandardName(s);
                }
            }
        }
    }
}

}  // namespace
}  // namespace tr917
