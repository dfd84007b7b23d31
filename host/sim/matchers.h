// SPDX-License-Identifier: MIT
// GoogleTest matchers for the simulated host's logs, so that tests read as
// the register sequence:
//
//   EXPECT_THAT(host.Accesses(), ElementsAre(Write(0x0C, 0x0019, 2),
//                                            Write(0x0C, 0x0018, 2),
//                                            Read(0x00, 0x1234, 2)));
//   EXPECT_THAT(host.Events(), ElementsAre(Write(0x4E, 0x0047, 2), Timing(),
//                                          Write(0x34, 0x0400, 2)));
//   EXPECT_THAT(host.Accesses(), ElementsAre(AllOf(Read(0x0C, 0x0018, 2), At(0xD4))));
//   EXPECT_TRUE(sim::NoViolations(host));
//
// The access matchers apply to an Access and to an Event (which must then be
// an access); they compare the operation, register, value, width and
// outcome, not the bus address (add At() for that). Steps compare as values:
//   EXPECT_THAT(host.Steps(), ElementsAre(Take(), Send(0x94, 0x11), ...));
//
// Header only; include it from tests, which link GoogleTest.
#ifndef TR917_SIM_MATCHERS_H
#define TR917_SIM_MATCHERS_H

#include <gmock/gmock.h>

#include <ostream>
#include <string>

#include "sim/host.h"
#include "sim/records.h"

namespace sim {
namespace matchers_internal {

class AccessIs {
public:
    AccessIs(Access::Op op, uint8_t reg, uint32_t value, uint32_t width, bool ok)
        : op_(op), reg_(reg), value_(value), width_(width), ok_(ok) {}

    bool MatchAndExplain(const Access& a, ::testing::MatchResultListener*) const {
        if (op_ == Access::Op::kUnknown) {
            return a.op == op_ && a.ok == ok_;
        }
        return a.op == op_ && a.reg == reg_ && a.value == value_ && a.width == width_ &&
               a.ok == ok_;
    }
    bool MatchAndExplain(const Event& e, ::testing::MatchResultListener* listener) const {
        if (e.kind != Event::Kind::kAccess) {
            *listener << "which is a timing call";
            return false;
        }
        return MatchAndExplain(e.access, listener);
    }
    void DescribeTo(std::ostream* os) const {
        *os << "is " << DescribeAccess(op_, reg_, value_, width_, ok_);
    }
    void DescribeNegationTo(std::ostream* os) const {
        *os << "is not " << DescribeAccess(op_, reg_, value_, width_, ok_);
    }

private:
    Access::Op op_;
    uint8_t reg_;
    uint32_t value_;
    uint32_t width_;
    bool ok_;
};

class AtAddress {
public:
    explicit AtAddress(uint8_t address) : address_(address) {}

    bool MatchAndExplain(const Access& a, ::testing::MatchResultListener* listener) const {
        if (a.address != address_) {
            *listener << "which went to address " << static_cast<unsigned>(a.address);
            return false;
        }
        return true;
    }
    bool MatchAndExplain(const Event& e, ::testing::MatchResultListener* listener) const {
        return e.kind == Event::Kind::kAccess && MatchAndExplain(e.access, listener);
    }
    void DescribeTo(std::ostream* os) const {
        *os << "goes to address " << static_cast<unsigned>(address_);
    }
    void DescribeNegationTo(std::ostream* os) const {
        *os << "does not go to address " << static_cast<unsigned>(address_);
    }

private:
    uint8_t address_;
};

class IsTiming {
public:
    bool MatchAndExplain(const Event& e, ::testing::MatchResultListener*) const {
        return e.kind == Event::Kind::kTiming;
    }
    void DescribeTo(std::ostream* os) const { *os << "is a timing call"; }
    void DescribeNegationTo(std::ostream* os) const { *os << "is not a timing call"; }
};

}  // namespace matchers_internal

// A write of `width` data bytes of `value` to `reg` that went through.
inline auto Write(uint8_t reg, uint32_t value, uint32_t width) {
    return ::testing::MakePolymorphicMatcher(
        matchers_internal::AccessIs(Access::Op::kWrite, reg, value, width, true));
}
// A read of `width` bytes from `reg` that went through and returned `value`.
inline auto Read(uint8_t reg, uint32_t value, uint32_t width) {
    return ::testing::MakePolymorphicMatcher(
        matchers_internal::AccessIs(Access::Op::kRead, reg, value, width, true));
}
// A write that failed after `width` data bytes (together `value`) went
// through.
inline auto FailedWrite(uint8_t reg, uint32_t value = 0, uint32_t width = 0) {
    return ::testing::MakePolymorphicMatcher(
        matchers_internal::AccessIs(Access::Op::kWrite, reg, value, width, false));
}
// A read that failed after `width` data bytes (together `value`) came in.
inline auto FailedRead(uint8_t reg, uint32_t value = 0, uint32_t width = 0) {
    return ::testing::MakePolymorphicMatcher(
        matchers_internal::AccessIs(Access::Op::kRead, reg, value, width, false));
}
// An access that failed before its register byte: at the take, or at an
// address that nobody acknowledged.
inline auto FailedAccess() {
    return ::testing::MakePolymorphicMatcher(
        matchers_internal::AccessIs(Access::Op::kUnknown, 0, 0, 0, false));
}
// An access whose first address byte was `address`.
inline auto At(uint8_t address) {
    return ::testing::MakePolymorphicMatcher(matchers_internal::AtAddress(address));
}
// A TimingCallback entry of the event log.
inline auto Timing() { return ::testing::MakePolymorphicMatcher(matchers_internal::IsTiming()); }

// Success when the host's protocol checker found nothing; otherwise the
// violations, one a line.
inline ::testing::AssertionResult NoViolations(const Host& host) {
    const std::vector<std::string> violations = host.Violations();
    if (violations.empty()) {
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << violations.size() << " protocol violation(s):";
    for (const std::string& v : violations) {
        failure << "\n  " << v;
    }
    return failure;
}

}  // namespace sim

#endif
