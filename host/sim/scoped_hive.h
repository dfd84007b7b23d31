// SPDX-License-Identifier: MIT
// A hive of its own for one test, benchmark or tool run: a fresh temporary
// folder with TR917_HIVE pointing at "machine.reg" inside it, so that nothing
// touches the user's hive. The registry stand-in reads TR917_HIVE at every
// open, so the hive is in force from construction on; the destructor puts the
// variable back as it was and removes the folder.
//
//   sim::ScopedHive hive;              // TR917_HIVE = <tmp>/tr917-XXXXXX/machine.reg
//   ... Initialize, EncoderSettingSet sets ...
//   std::ifstream(hive.path());        // what the module saved
//
// Construction throws std::runtime_error when no folder can be made.
#ifndef TR917_SIM_SCOPED_HIVE_H
#define TR917_SIM_SCOPED_HIVE_H

#include <optional>
#include <string>

namespace sim {

class ScopedHive {
public:
    static constexpr const char* kVariable = "TR917_HIVE";

    ScopedHive();
    ~ScopedHive();
    ScopedHive(const ScopedHive&) = delete;
    ScopedHive& operator=(const ScopedHive&) = delete;

    const std::string& folder() const { return folder_; }
    const std::string& path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
    std::optional<std::string> saved_;
};

}  // namespace sim

#endif
