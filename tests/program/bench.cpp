#include "bench.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace program_test {
namespace {

constexpr const char* kHiveVariable = "TR917_HIVE";

}  // namespace

TempHive::TempHive() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tr917-program-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed for " << pattern;
    }
    folder_ = pattern;
    if (const char* value = std::getenv(kHiveVariable)) {
        saved_ = value;
    }
    ::setenv(kHiveVariable, (folder_ + "/machine.reg").c_str(), 1);
}

TempHive::~TempHive() {
    if (saved_) {
        ::setenv(kHiveVariable, saved_->c_str(), 1);
    } else {
        ::unsetenv(kHiveVariable);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void ProgramTest::TearDown() {
    EXPECT_TRUE(sim::NoViolations(host_));
    EXPECT_THAT(sim::StrayCalls(), ::testing::IsEmpty());
    sim::ClearStrayCalls();
}

void ProgramTest::CreateDevice(const Start& start) {
    host_.chip().SetAddress(start.address);
    host_.chip().SetRevision(start.revision);
    sim::DeviceSetup setup;
    setup.outputState = start.outputState;
    setup.desktopWidth = start.desktopWidth;
    setup.desktopHeight = start.desktopHeight;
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
    const bool ok = tr917::ProgramEncoder(device_->record(), flags);
    host_.FinishCall();
    return ok;
}

}  // namespace program_test
