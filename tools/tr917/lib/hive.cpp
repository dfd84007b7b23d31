// SPDX-License-Identifier: MIT
#include "hive.h"

#include <fmt/format.h>

#include <filesystem>

#include "os.h"
#include "platform/hive_file.h"
#include "platform/reg_file.h"

namespace tool {
namespace {

constexpr const char* kHiveVariable = "TR917_HIVE";

// A status outside the table comes out as eight hex digits; the cast to unsigned makes a negative
// one such as -1073741823 read 0xC0000001.
std::string StatusText(tr917::NTSTATUS status) {
    using namespace tr917;
    struct Name {
        NTSTATUS status;
        const char* name;
        const char* meaning;
    };
    static constexpr Name names[] = {
        {STATUS_ACCESS_DENIED, "STATUS_ACCESS_DENIED", "permission denied"},
        {STATUS_OBJECT_NAME_INVALID, "STATUS_OBJECT_NAME_INVALID", "not a file name"},
        {STATUS_OBJECT_PATH_NOT_FOUND, "STATUS_OBJECT_PATH_NOT_FOUND", "its folder does not exist"},
        {STATUS_INSUFFICIENT_RESOURCES, "STATUS_INSUFFICIENT_RESOURCES",
         "out of memory or larger than 64 MiB"},
        {STATUS_REGISTRY_CORRUPT, "STATUS_REGISTRY_CORRUPT", "not a registry file"},
        {STATUS_REGISTRY_IO_FAILED, "STATUS_REGISTRY_IO_FAILED",
         "not a regular file, or a file error"},
    };
    for (const Name& n : names) {
        if (n.status == status) return fmt::format("{}: {}", n.meaning, n.name);
    }
    return fmt::format("status 0x{:08X}", static_cast<uint32_t>(status));
}

// Opens the hive as the stand-in does (lock included) and reads it.
bool Load(bool writable, std::optional<std::string>* text, std::string* path, std::string* error) {
    // The caller must fill *path beforehand: when Open fails there is no file object to ask, and
    // the message below names whatever *path holds.
    std::unique_ptr<tr917::hive::HiveFile> file;
    tr917::NTSTATUS status = tr917::hive::HiveFile::Open(writable, &file);
    if (status == tr917::STATUS_SUCCESS) {
        *path = file->path();
        // Reuses `status`, so a failed read ends in the same message as a failed open.
        status = file->Read(text);
    }
    if (status != tr917::STATUS_SUCCESS) {
        *error = fmt::format("the hive {} cannot be {} ({})", *path, writable ? "written" : "read",
                             StatusText(status));
        return false;
    }
    return true;
}

bool Parse(const std::optional<std::string>& text, const std::string& path,
           std::optional<tr917::reg::Hive>* hive, std::string* error) {
    // No text means no file, which counts as success with an empty *hive; callers must test *hive
    // before they search it.
    if (!text) {
        hive->reset();
        return true;
    }
    tr917::reg::ParseError parseError;
    *hive = tr917::reg::Parse(*text, &parseError);
    if (!*hive) {
        *error = parseError.line != 0
                     ? fmt::format("the hive {} cannot be read: line {}: {}", path, parseError.line,
                                   parseError.message)
                     : fmt::format("the hive {} cannot be read: {}", path, parseError.message);
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<HiveScope> HiveScope::Temporary(std::string* error) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) {
        *error = "there is no folder for temporary files (TMPDIR) to hold the hive";
        return nullptr;
    }
    std::string why;
    const std::string folder = os::MakeTemporaryFolder(base, "tr917-hive-", &why);
    if (folder.empty()) {
        *error = fmt::format("cannot make a temporary folder for the hive in {}: {}", base.string(),
                             why);
        return nullptr;
    }
    // From here the scope owns the folder, and its destructor removes it. The constructor is
    // private, which rules out std::make_unique.
    std::unique_ptr<HiveScope> scope(
        new HiveScope((std::filesystem::path(folder) / "machine.reg").string(), folder));
    // Set only after every step that can fail, so a failed call leaves the environment as it was.
    os::SetVariable(kHiveVariable, scope->path_);
    return scope;
}

std::unique_ptr<HiveScope> HiveScope::User(const std::optional<std::string>& path,
                                           std::string* error) {
    if (path) {
        if (path->empty()) {
            *error = "--hive: an empty name is no hive file; give the path of a .reg file";
            return nullptr;
        }
        os::SetVariable(kHiveVariable, *path);
        return std::unique_ptr<HiveScope>(new HiveScope(*path, ""));
    }
    std::string resolved;
    const tr917::NTSTATUS status = tr917::hive::ResolveHivePath(&resolved);
    if (status != tr917::STATUS_SUCCESS) {
        *error = fmt::format("the default hive {} cannot be used ({}); give --hive FILE",
                             resolved.empty() ? std::string("(no home folder)") : resolved,
                             StatusText(status));
        return nullptr;
    }
    return std::unique_ptr<HiveScope>(new HiveScope(resolved, ""));
}

HiveScope::~HiveScope() {
    if (!folder_.empty()) {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        os::UnsetVariable(kHiveVariable);
    }
}

bool HiveScope::Check(bool writable, std::string* error) const {
    std::string path = path_;
    std::optional<std::string> text;
    std::optional<tr917::reg::Hive> hive;
    // Parse runs only after Load succeeded, so *error keeps the reason of the first failure.
    return Load(writable, &text, &path, error) && Parse(text, path, &hive, error);
}

bool HiveScope::ReadStored(std::array<std::optional<uint32_t>, 7>* values, bool* fileExists,
                           std::string* error) const {
    std::string path = path_;
    std::optional<std::string> text;
    std::optional<tr917::reg::Hive> hive;
    // On failure *values and *fileExists keep what the caller had in them.
    if (!Load(false, &text, &path, error) || !Parse(text, path, &hive, error)) return false;
    *fileExists = text.has_value();
    for (size_t i = 0; i < kPersistedSettings.size(); ++i) {
        (*values)[i].reset();
        // The slot was cleared first, so without a hive all settings come back as nullopt and no
        // old value survives.
        if (!hive) continue;
        const tr917::reg::Value* value =
            tr917::reg::FindValue(*hive, kSettingsKey, kPersistedSettings[i]);
        // The module's query buffer holds 500 data bytes; a larger value is
        // not read.
        if (value == nullptr || value->data.size() > 500) continue;
        // The zeros stand in for bytes a short value lacks: data 34 12 gives 0x00001234. Bytes
        // beyond the fourth are ignored, and the value's registry type is not looked at.
        uint8_t bytes[4] = {0, 0, 0, 0};
        std::memcpy(bytes, value->data.data(), std::min<size_t>(4, value->data.size()));
        (*values)[i] = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                       static_cast<uint32_t>(bytes[2]) << 16 |
                       static_cast<uint32_t>(bytes[3]) << 24;
    }
    return true;
}

}  // namespace tool
