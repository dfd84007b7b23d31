// SPDX-License-Identifier: MIT
#include "bench.h"
#include "platform/kernel_inputs.h"

namespace program_test {

void ProgramTest::TearDown() {
    EXPECT_TRUE(sim::NoViolations(host_));
    EXPECT_THAT(sim::StrayCalls(), ::testing::IsEmpty());
    // The list of stray calls is not a member of the fixture, so it is emptied here, after the
    // check. Otherwise a stray call of one test would also fail the tests after it.
    sim::ClearStrayCalls();
    // What the module handed the kernel's registry services, as the kernel
    // reads it.
    EXPECT_THAT(tr917::kernel_inputs::TakeRefusals(), ::testing::IsEmpty());
}

void ProgramTest::CreateDevice(const Start& start) {
    host_.chip().SetAddress(start.address);
    host_.chip().SetRevision(start.revision);
    sim::DeviceSetup setup;
    setup.outputState = start.outputState;
    setup.desktopWidth = start.desktopWidth;
    setup.desktopHeight = start.desktopHeight;
    // The chip already has its address and revision here, before the device exists. A second call
    // destroys the earlier device and builds a new one.
    device_.emplace(host_, DeviceGetInterface(), setup);
}

::testing::AssertionResult ProgramTest::Initialize(const Start& start) {
    CreateDevice(start);
    if (device_->Initialize() != TR917_TRUE) {
        return ::testing::AssertionFailure() << "Initialize failed";
    }
    host_.ClearLogs();
    host_.chip().ClearWritten();
    return ::testing::AssertionSuccess();
}

bool ProgramTest::Program(tr917::ChangeFlags flags) {
    // The result is kept first so that FinishCall also runs after a pass that returned false.
    const bool ok = tr917::ProgramEncoder(device_->record(), flags);
    host_.FinishCall();
    return ok;
}

}  // namespace program_test
