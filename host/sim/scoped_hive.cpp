// SPDX-License-Identifier: MIT
#include "sim/scoped_hive.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace sim {

// The folder is made before the environment is touched, so a throw here leaves the variable
// unchanged.
ScopedHive::ScopedHive() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tr917-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so pattern then holds the real folder name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder for the hive: " + pattern);
    }
    folder_ = pattern;
    path_ = folder_ + "/machine.reg";
    // Copied because the setenv below may invalidate getenv's pointer; an unset variable leaves
    // saved_ empty, unlike one set to "".
    if (const char* value = std::getenv(kVariable)) {
        saved_ = value;
    }
    ::setenv(kVariable, path_.c_str(), 1);
}

ScopedHive::~ScopedHive() {
    if (saved_) {
        ::setenv(kVariable, saved_->c_str(), 1);
    } else {
        ::unsetenv(kVariable);
    }
    // A test may have taken the write bit off the folder.
    std::error_code ignored;
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(folder_, ignored);
}

}  // namespace sim
