#include "fuzz_support.h"

#include <unistd.h>

#include <filesystem>

namespace fuzz {
namespace {

const std::string* g_scratch = nullptr;

void RemoveScratch() {
    if (g_scratch == nullptr) return;
    std::error_code ignored;
    std::filesystem::remove_all(*g_scratch, ignored);
}

}  // namespace

void Broken(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: does not hold: %s\n", file, line, what);
    RemoveScratch();
    std::abort();
}

const std::string& ScratchFolder() {
    // Never destroyed: the removal at exit still needs the name.
    static const std::string& folder = *new std::string([] {
        namespace fs = std::filesystem;
        const fs::path base =
            fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "tr917-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) Broken("mkdtemp", __FILE__, __LINE__);
        return pattern;
    }());
    if (g_scratch == nullptr) {
        g_scratch = &folder;
        std::atexit(RemoveScratch);
    }
    return folder;
}

}  // namespace fuzz
