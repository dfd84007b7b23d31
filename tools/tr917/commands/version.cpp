// SPDX-License-Identifier: MIT
// tr917 --version: the tool's version, and the module that the tool loads
// (where it was found, why there, and the version the image carries: its
// "TR917" ELF note on Linux, os.h).
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "commands.h"
#include "os.h"
#include "report.h"
#include "sim/loader.h"

namespace tool {

// Finds the module, loads it and reads the version from its image, then prints the result as text
// or JSON. Each step runs only if the one before it succeeded, and a failure leaves module empty
// with the reason in error. The later code tests module alone to choose between the two outcomes.
// The tool's own version is printed either way, but the exit code reports failure when no usable
// module was loaded.
int RunVersion(const std::optional<std::string>& given, bool json) {
    std::string error;
    std::string source;
    const std::string path = FindModule(given, &error, &source);
    std::unique_ptr<sim::ModuleLibrary> module;
    if (!path.empty()) {
        module = sim::ModuleLibrary::Open(path, &error);
        if (!module) error = "the module " + path + " cannot be loaded: " + error;
    }
    std::string noted;
    if (module) {
        // The address of this export serves two ends: it shows that the library has the module's
        // interface, and it tells ModuleVersion which loaded image to look in.
        void* entry = module->Symbol("DeviceGetInterface");
        if (entry == nullptr) {
            error = "the module " + path + " exports no DeviceGetInterface";
            // Dropping the library makes the code below treat a wrong library like one that did
            // not load.
            module.reset();
        } else {
            noted = os::ModuleVersion(entry);
        }
    }
    // The overloads that take an error code do not throw on a file system error, so a path that
    // cannot be resolved does not end the command.
    std::error_code ec;
    const std::string loaded =
        module ? std::filesystem::absolute(path, ec).lexically_normal().string() : "";
    // canonical follows symbolic links and absolute does not. If the path is a link, loaded shows
    // the link and file shows the name of its target.
    const std::string file =
        module ? std::filesystem::canonical(path, ec).filename().string() : "";
    const std::string version = noted.empty() ? "unknown (no version note)" : noted;

    if (json) {
        nlohmann::ordered_json out = Envelope("version");
        out["version"] = TR917_VERSION_STRING;
        if (module) {
            // A module without a version note gets a JSON null here, while the text output prints
            // the word unknown.
            out["module"] = {{"path", loaded},
                             {"file", file},
                             {"found_by", source},
                             {"version", noted.empty() ? nlohmann::ordered_json()
                                                                : nlohmann::ordered_json(version)}};
        } else {
            out["module"] = nullptr;
            out["error"] = error;
        }
        std::printf("%s\n", out.dump(2).c_str());
    } else {
        std::printf("tr917 %s\n", TR917_VERSION_STRING);
        if (module) {
            std::printf("module %s\n", version.c_str());
            const char* how = source == "option"        ? "given by --module"
                              : source == "environment" ? "given by TR917_MODULE"
                              : source == "installed"   ? "the installed copy beside the tool"
                                                        : "the build tree's";
            std::printf("loaded %s (%s; file %s)\n", loaded.c_str(), how, file.c_str());
        }
    }
    if (!module) {
        // With --json the reason is already in the document.
        if (!json) ReportError("tr917 --version", error);
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace tool
