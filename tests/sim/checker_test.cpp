// SPDX-License-Identifier: MIT
// The protocol checker, fed hand-made step sequences through the host
// callbacks: each kind of violation is caught, and well-formed sequences
// (including an unanswered address) pass.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raw_bus.h"
#include "sim/host.h"
#include "sim/matchers.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// One action of a hand-made sequence.
struct Op {
    // Drive has one case for each kind and no default, so a new kind without a case there would be
    // skipped silently and its sequence would test less than it seems to.
    enum Kind {
        kTake,       // clear the request, take
        kTakeAsIs,   // take without clearing
        kLock,       // BusLock with `data` as take
        kSend,
        kReceive,
        kCommand,    // BusTransfer with Command `data`
        kRelease,
        kPoke,       // request byte `data` <- `flags`
        kUseOther,   // later steps use another request object
        kUseMain,
        kFailTake,   // the next take fails
        kFailStep,   // the next step fails
        kGarbage,    // the host leaves bytes 9..11 after receives
        kEndCall,
    };
    Kind kind;
    // Its meaning depends on the kind: the byte for kSend, the take argument for kLock, the
    // Command for kCommand, the offset for kPoke. Kinds that need no operand leave it 0.
    uint32_t data = 0;
    // For kPoke this carries the new byte value, not flags; Drive narrows it to eight bits.
    uint32_t flags = 0;
};

Op Take() { return {Op::kTake}; }
Op Send(uint8_t data, uint32_t flags) { return {Op::kSend, data, flags}; }
Op Receive(uint32_t flags) { return {Op::kReceive, 0, flags}; }
Op Release() { return {Op::kRelease}; }
// Where a poke stands in the sequence decides what is tested. A plain Take clears the request, so
// a byte meant to be seen at a step or at the release is poked after Take, while one meant to be
// seen at the take itself is poked before kTakeAsIs. Poke(20, 0x5A) followed by kTakeAsIs gives
// the report "bytes 20=0x5A".
Op Poke(uint32_t offset, uint8_t value) { return {Op::kPoke, offset, value}; }
// General form for the kinds without a helper of their own, such as Do(Op::kCommand, 3, 0x11).
Op Do(Op::Kind kind, uint32_t data = 0, uint32_t flags = 0) { return {kind, data, flags}; }

// Takes the first list by value and appends to that copy, so shared lists such as kWriteSteps stay
// unchanged and calls can be nested.
std::vector<Op> Join(std::vector<Op> a, const std::vector<Op>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The steps of two well-formed accesses to the chip at 0x94.
const std::vector<Op> kWriteSteps = {Send(0x94, 0x11), Send(0x0C, 0x10), Send(0x1B, 0x10),
                                     Send(0x00, 0x12)};
// The register byte goes out with 0x20 where the write uses 0x10, which makes this a read. The
// address is then repeated as 0x95, that is 0x94 with bit 0 set, before the data bytes are
// received; the last of them carries 0x22.
const std::vector<Op> kReadSteps = {Send(0x94, 0x11), Send(0x00, 0x20), Send(0x95, 0x11),
                                    Receive(0x10), Receive(0x22)};
// Adds the take and release that kWriteSteps leaves out, so other cases can wrap the same steps in
// a faulty frame. The step lists must stay defined above kCheckerCases, whose initializer calls
// this while the file's globals are set up in order.
std::vector<Op> CleanWrite() { return Join(Join({Take()}, kWriteSteps), {Release()}); }
std::vector<Op> CleanRead() { return Join(Join({Take()}, kReadSteps), {Release()}); }

// Plays the whole sequence through one RawBus, so the request object and whatever was poked into
// it carry over from step to step. Results of the bus calls are dropped on purpose: a sequence has
// to go on after a failed step to show how the checker judges what follows.
void Drive(sim::Host& host, const std::vector<Op>& ops) {
    sim_test::RawBus bus(host.busHandle());
    for (const Op& op : ops) {
        switch (op.kind) {
        case Op::kTake: bus.Take(); break;
        case Op::kTakeAsIs: bus.TakeAsIs(); break;
        case Op::kLock: bus.Lock(op.data); break;
        case Op::kSend: bus.Send(static_cast<uint8_t>(op.data), op.flags); break;
        case Op::kReceive: bus.Receive(op.flags); break;
        // The byte is fixed at 0x94, so with flags 0x11 the step is a correct first address in all
        // but its Command, and the report can be about nothing else.
        case Op::kCommand: bus.Command(op.data, 0x94, op.flags); break;
        case Op::kRelease: bus.Release(); break;
        case Op::kPoke: bus.Poke(op.data, static_cast<uint8_t>(op.flags)); break;
        case Op::kUseOther: bus.UseOther(); break;
        case Op::kUseMain: bus.UseMain(); break;
        // Arms a fault and touches no bus, so it has to come before the take it is meant to fail.
        case Op::kFailTake: host.FailTake(1); break;
        // Counts byte steps, not takes: armed ahead of a Take, it hits the first send after it.
        case Op::kFailStep: host.FailStep(1); break;
        // Stays in force for every later receive. In CleanRead the first receive therefore leaves
        // non-zero bytes behind before the second, and these must not be reported the way a
        // caller's own non-zero byte 9 or 11 is.
        case Op::kGarbage: host.SetReceiveGarbage({{0xDE, 0xAD, 0xBE}}); break;
        case Op::kEndCall: host.FinishCall(); break;
        }
    }
}

struct CheckerCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold just
    // letters, digits and underscores.
    const char* name;
    std::vector<Op> ops;
    const char* violation;  // a part of the one message expected; null for none

    // GoogleTest finds this by argument-dependent lookup and prints the name in failure messages;
    // otherwise it would dump the raw bytes of the struct.
    friend void PrintTo(const CheckerCase& c, std::ostream* os) { *os << c.name; }
};

class CheckerTest : public ::testing::TestWithParam<CheckerCase> {};

// ElementsAre with a single matcher demands exactly one message, so the checker must also stay
// quiet about the consequences of a first mistake. NonZeroByte4AtStep, for example, pokes once
// ahead of four sends and a release and still expects one report.
TEST_P(CheckerTest, ReportsExactlyTheViolationOfTheSequence) {
    const CheckerCase& c = GetParam();
    sim::Host host;
    // Sequences that send 0xD4 rely on this: no chip answers there, so the host fails that step.
    // An unanswered address is fine by itself, but a further send after it is a violation.
    host.chip().SetAddress(0x94);
    Drive(host, c.ops);
    if (c.violation == nullptr) {
        EXPECT_THAT(host.Violations(), IsEmpty());
    } else {
        EXPECT_THAT(host.Violations(), ElementsAre(HasSubstr(c.violation)));
    }
}

// Each faulty entry departs from a well-formed access in one point, so that one message is due.
// The accepted widths show in pairs: writes of 1 and 2 data bytes pass while 3 and 5 are reported;
// reads of 2 and 4 pass while 1 and 3 are reported. Data bytes are counted after the register
// byte, or after the repeated address of a read. TakeStillHeld has no kEndCall, yet its open take
// must be reported by the time the violations are read.
const CheckerCase kCheckerCases[] = {
    // Well-formed sequences.
    {"CleanWrite", CleanWrite(), nullptr},
    {"CleanRead", CleanRead(), nullptr},
    {"CleanOneByteWrite",
     {Take(), Send(0x94, 0x11), Send(0x7E, 0x10), Send(0x01, 0x12), Release()},
     nullptr},
    {"CleanFourByteRead",
     {Take(), Send(0x94, 0x11), Send(0x10, 0x20), Send(0x95, 0x11), Receive(0x10), Receive(0x10),
      Receive(0x10), Receive(0x22), Release()},
     nullptr},
    {"UnansweredAddressIsNoViolation", {Take(), Send(0xD4, 0x11), Release()}, nullptr},
    {"ReleaseAfterFailedTake", {Do(Op::kFailTake), Take(), Release()}, nullptr},
    {"ReleaseAfterFailedStep", {Do(Op::kFailStep), Take(), Send(0x94, 0x11), Release()},
     nullptr},
    {"GarbageLeftByTheHostIsAllowed", Join({Do(Op::kGarbage)}, CleanRead()), nullptr},
    {"SecondAccessAfterRelease", Join(CleanWrite(), CleanRead()), nullptr},

    // Take and release.
    {"StepOutsideTake", {Send(0x94, 0x11)}, "outside a take"},
    {"StepAfterRelease", Join(CleanWrite(), {Send(0x94, 0x11)}), "outside a take"},
    {"ReleaseWithoutTake", {Release()}, "release without a take"},
    {"TakeStillHeld", Join({Take()}, kWriteSteps), "still taken"},
    {"TakeStillHeldAtEndOfCall", Join(Join({Take()}, kWriteSteps), {Do(Op::kEndCall)}),
     "call ended with the bus still taken"},
    {"SecondTakeWhileTaken", Join({Take()}, CleanWrite()), "second take"},
    {"BadTakeArgument", {Do(Op::kLock, 2)}, "take 2"},

    // Request bytes.
    {"NotClearedAtTakeReserved",
     Join({Poke(20, 0x5A), Do(Op::kTakeAsIs)}, Join(kWriteSteps, {Release()})),
     "not cleared before the take, bytes 20=0x5A"},
    {"NotClearedAtTakeStatus",
     Join({Poke(16, 0x01), Do(Op::kTakeAsIs)}, Join(kWriteSteps, {Release()})),
     "16=0x01"},
    {"NotClearedAtTakeData",
     Join({Poke(8, 0x94), Do(Op::kTakeAsIs)}, Join(kWriteSteps, {Release()})),
     "8=0x94"},
    {"NonZeroByte4AtStep", Join({Take(), Poke(4, 0x01)}, Join(kWriteSteps, {Release()})),
     "must be 0: 4=0x01"},
    {"NonZeroByte7AtStep", Join({Take(), Poke(7, 0x80)}, Join(kWriteSteps, {Release()})),
     "7=0x80"},
    {"NonZeroByte9AtStep", Join({Take(), Poke(9, 0x01)}, Join(kWriteSteps, {Release()})),
     "9=0x01"},
    {"NonZeroByte11AtStep", Join({Take(), Poke(11, 0x01)}, Join(kWriteSteps, {Release()})),
     "11=0x01"},
    {"NonZeroByte20AtStep", Join({Take(), Poke(20, 0x01)}, Join(kWriteSteps, {Release()})),
     "20=0x01"},
    {"NonZeroByte35AtStep", Join({Take(), Poke(35, 0x01)}, Join(kWriteSteps, {Release()})),
     "35=0x01"},
    {"NonZeroByteAtRelease", Join(Join({Take()}, kWriteSteps), {Poke(24, 0x03), Release()}),
     "24=0x03"},

    // Request object.
    {"OtherRequestAtStep",
     {Take(), Do(Op::kUseOther), Send(0x94, 0x11), Do(Op::kUseMain), Send(0x0C, 0x10),
      Send(0x1B, 0x10), Send(0x00, 0x12), Release()},
     "byte step with another request object"},
    {"OtherRequestAtRelease", Join(Join({Take()}, kWriteSteps), {Do(Op::kUseOther), Release()}),
     "release with another request object"},

    // Command and flags.
    {"AddressWithoutAddressFlag", {Take(), Send(0x94, 0x10), Release()},
     "send 0x94 [0x10] where (send, 0x11)"},
    {"AddressAsReceive", {Take(), Receive(0x11), Release()}, "receive [0x11] where (send, 0x11)"},
    {"UnknownCommand", {Take(), Do(Op::kCommand, 3, 0x11), Release()}, "command 3 [0x11]"},
    {"ReadFormFirstAddress", {Take(), Send(0x95, 0x11), Release()}, "0x95 is in read form"},
    {"RegisterWithAddressFlag", {Take(), Send(0x94, 0x11), Send(0x0C, 0x11), Release()},
     "where (send, 0x10) or (send, 0x20)"},
    {"RegisterWithLastFlag", {Take(), Send(0x94, 0x11), Send(0x0C, 0x12), Release()},
     "where (send, 0x10) or (send, 0x20)"},
    {"WriteDataWithReadFlags",
     {Take(), Send(0x94, 0x11), Send(0x0C, 0x10), Send(0x1B, 0x22), Release()},
     "where (send, 0x10) or (send, 0x12)"},
    {"WriteDataAsReceive", {Take(), Send(0x94, 0x11), Send(0x0C, 0x10), Receive(0x12), Release()},
     "where (send, 0x10) or (send, 0x12)"},
    {"ReadWithoutRepeatedAddress",
     {Take(), Send(0x94, 0x11), Send(0x00, 0x20), Receive(0x10), Release()},
     "where (send, 0x11) with the read-form address"},
    {"RepeatedAddressInWriteForm",
     {Take(), Send(0x94, 0x11), Send(0x00, 0x20), Send(0x94, 0x11), Release()},
     "0x94 is not the read form 0x95"},
    {"RepeatedAddressOfAnotherChip",
     {Take(), Send(0x94, 0x11), Send(0x00, 0x20), Send(0xD5, 0x11), Release()},
     "0xD5 is not the read form 0x95"},
    {"ReadDataAsSend",
     {Take(), Send(0x94, 0x11), Send(0x00, 0x20), Send(0x95, 0x11), Send(0x00, 0x10), Release()},
     "where (receive, 0x10) or (receive, 0x22)"},
    {"ReadDataWithWriteLastFlag",
     {Take(), Send(0x94, 0x11), Send(0x00, 0x20), Send(0x95, 0x11), Receive(0x10), Receive(0x12),
      Release()},
     "where (receive, 0x10) or (receive, 0x22)"},

    // Widths.
    {"WriteOfThreeBytes",
     {Take(), Send(0x94, 0x11), Send(0x40, 0x10), Send(1, 0x10), Send(2, 0x10), Send(3, 0x12),
      Release()},
     "a write of 3 data bytes"},
    {"WriteOfFiveBytes",
     {Take(), Send(0x94, 0x11), Send(0x40, 0x10), Send(1, 0x10), Send(2, 0x10), Send(3, 0x10),
      Send(4, 0x10), Send(5, 0x12), Release()},
     "a write of 5 data bytes"},
    {"ReadOfOneByte",
     {Take(), Send(0x94, 0x11), Send(0x00, 0x20), Send(0x95, 0x11), Receive(0x22), Release()},
     "a read of 1 data bytes"},
    {"ReadOfThreeBytes",
     {Take(), Send(0x94, 0x11), Send(0x00, 0x20), Send(0x95, 0x11), Receive(0x10), Receive(0x10),
      Receive(0x22), Release()},
     "a read of 3 data bytes"},

    // After a failure or the last byte; early release.
    {"StepAfterFailedStep",
     {Take(), Do(Op::kFailStep), Send(0x94, 0x11), Send(0x0C, 0x10), Release()},
     "send 0x0C [0x10] after the host failed"},
    {"StepAfterFailedTake", {Do(Op::kFailTake), Take(), Send(0x94, 0x11), Release()},
     "send 0x94 [0x11] after the host failed"},
    {"StepAfterUnansweredAddress", {Take(), Send(0xD4, 0x11), Send(0x0C, 0x10), Release()},
     "after the host failed"},
    {"StepAfterLastByte", Join(Join({Take()}, kWriteSteps), {Send(0x00, 0x10), Release()}),
     "after the last byte"},
    {"ReleaseBeforeAnyByte", {Take(), Release()}, "released before any byte"},
    {"ReleaseAfterRegisterByte", {Take(), Send(0x94, 0x11), Send(0x0C, 0x20), Release()},
     "released before the last byte"},
    {"ReleaseInTheMiddleOfAWrite",
     {Take(), Send(0x94, 0x11), Send(0x0C, 0x10), Send(0x1B, 0x10), Release()},
     "released after 1 data byte(s)"},
};

// The lambda replaces the default index suffix with the case name, giving for example
// Sequences/CheckerTest.ReportsExactlyTheViolationOfTheSequence/CleanWrite, which can be used in a
// test filter.
INSTANTIATE_TEST_SUITE_P(Sequences, CheckerTest, ::testing::ValuesIn(kCheckerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Accesses and steps are both numbered from 1, and the take is not a step. The clean write is
// access 1; in access 2 the address is step 1 and the register byte, wrongly sent with 0x11, is
// step 2. The early release that follows adds no second message.
TEST(CheckerReportTest, NamesTheAccessAndStep) {
    sim::Host host;
    Drive(host, Join(CleanWrite(), {Take(), Send(0x94, 0x11), Send(0x0C, 0x11), Release()}));
    EXPECT_THAT(host.Violations(), ElementsAre(HasSubstr("access 2, step 2: send 0x0C [0x11]")));
}

// Two unrelated mistakes outside any take give two messages, unlike the follow-up errors inside
// one access. The result is kept in a variable so that its text can be checked as well as its
// verdict.
TEST(CheckerReportTest, NoViolationsListsEveryViolation) {
    sim::Host host;
    EXPECT_TRUE(sim::NoViolations(host));
    Drive(host, {Release(), Send(0x94, 0x11)});
    const ::testing::AssertionResult result = sim::NoViolations(host);
    EXPECT_FALSE(result);
    EXPECT_THAT(result.message(), HasSubstr("2 protocol violation(s)"));
    EXPECT_THAT(result.message(), HasSubstr("release without a take"));
    EXPECT_THAT(result.message(), HasSubstr("outside a take"));

    // Clearing must bring the host back to a passing state, so that a test which provoked
    // violations on purpose can go on with the same host.
    host.ClearViolations();
    EXPECT_TRUE(sim::NoViolations(host));
}

}  // namespace
