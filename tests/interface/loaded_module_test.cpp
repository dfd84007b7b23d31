// SPDX-License-Identifier: MIT
// libtr917.so as a host meets it: loaded by path, entry points found by
// name, driven through the interface table alone. Knows only tr917.h.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sim/device.h"
#include "sim/host.h"
#include "sim/loader.h"
#include "sim/matchers.h"
#include "tr917.h"

namespace {

using sim::Read;
using sim::Write;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A failed ASSERT in SetUp makes GoogleTest skip the test body, so the tests use module_ without
// checking it. GoogleTest builds a new fixture for each test, so each one opens the library
// itself.
class LoadedModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        module_ = sim::ModuleLibrary::Open(TR917_MODULE_PATH, &error);
        ASSERT_NE(module_, nullptr) << error;
    }

    std::unique_ptr<sim::ModuleLibrary> module_;
};

TEST_F(LoadedModuleTest, ExportsDriverEntryAndTheInterfaceTable) {
    EXPECT_EQ(module_->CallDriverEntry(), 0);
    InterfaceTable* first = module_->GetInterface();
    ASSERT_NE(first, nullptr);
    InterfaceTable* second = module_->GetInterface();
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->Header1, 256u);
    EXPECT_EQ(first->Header2, 0u);
    EXPECT_EQ(first->Header3, 256u);
    EXPECT_EQ(first->GetStateSize(), 68u);
}

TEST_F(LoadedModuleTest, DrivesTheSimulatedBusThroughTheTable) {
    // The entries point into the loaded library, so it must stay open while the device uses them:
    // device is a local of the test body and is destroyed before the fixture's module_.
    const InterfaceTable* table = module_->GetInterface();
    ASSERT_NE(table, nullptr);
    sim::Host host;
    host.chip().SetWord(0x0C, 0x0018);
    host.chip().SetWord(0x00, 0x4321);
    sim::Device device(host, table);
    device.state().EncoderAddress = 0x94;

    // Close comes first because the step log must still be empty when it is checked; the detection
    // after it fills the log.
    EXPECT_EQ(device.Close(), TR917_TRUE);
    EXPECT_THAT(host.Steps(), IsEmpty());
    EXPECT_EQ(device.DetectEncoder(), TR917_TRUE);
    EXPECT_THAT(host.Accesses(),
                ElementsAre(Read(0x0C, 0x0018, 2), Read(0x00, 0x4321, 2), Write(0x00, 0x05A5, 2),
                            Read(0x00, 0x05A5, 2), Write(0x00, 0x4321, 2)));
    EXPECT_EQ(device->BusAddress, BUS_ADDRESS_IDLE);
    EXPECT_TRUE(sim::NoViolations(host));
}

}  // namespace
