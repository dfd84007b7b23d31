// SPDX-License-Identifier: MIT
// The tool's system calls on Linux (os.h).
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <link.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "os.h"

namespace tool::os {
namespace {

// Carries out the tool's system requests on Linux: folders, environment variables, running
// programs, the version of a loaded image, and the bus adapter. RunProgram sends a child's output
// to two files in a temporary folder, waits for the child, reads the files back through OutputOf
// and removes the folder. ModuleVersion lets dl_iterate_phdr call FindVersionNote for one loaded
// object after another, with a NoteSearch carrying the address in and the version out.
std::string OutputOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct NoteSearch {
    uintptr_t address = 0;  // an address inside the image
    std::string version;
    bool found = false;
};

// The text of the image's note of owner "TR917", type 1, for the loaded
// object that holds search->address.
int FindVersionNote(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<NoteSearch*>(data);
    bool holds = false;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        // Segment addresses in the headers are relative to where the object was loaded, so the
        // load base is added before comparing.
        const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        if (ph.p_type == PT_LOAD && search->address >= start &&
            search->address < start + ph.p_memsz) {
            holds = true;
        }
    }
    // Returning 0 makes dl_iterate_phdr go on to the next object; the returns of 1 further down
    // end the walk.
    if (!holds) return 0;
    search->found = true;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_NOTE) continue;
        const auto* at = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
        const unsigned char* end = at + ph.p_memsz;
        // Name and text are each padded to a multiple of 4: a length of 6 takes 8 bytes, and 8
        // stays 8.
        auto padded = [](size_t n) { return (n + 3) & ~size_t{3}; };
        while (end - at >= static_cast<std::ptrdiff_t>(sizeof(ElfW(Nhdr)))) {
            ElfW(Nhdr) note;
            std::memcpy(&note, at, sizeof note);
            const unsigned char* name = at + sizeof note;
            const unsigned char* text = name + padded(note.n_namesz);
            // Moves on to the next note before this one is examined, so the check below covers the
            // whole note, and a length that runs past the segment ends the loop before name or
            // text is read.
            at = text + padded(note.n_descsz);
            if (at > end) break;
            // The size 6 counts the terminating zero of "TR917", and the comparison includes it,
            // so a longer owner name cannot match.
            if (note.n_type == 1 && note.n_namesz == 6 && std::memcmp(name, "TR917", 6) == 0) {
                // Stops at the first zero byte or at the note's stated length, so the text need
                // not be terminated.
                search->version.assign(reinterpret_cast<const char*>(text),
                                       strnlen(reinterpret_cast<const char*>(text), note.n_descsz));
                return 1;
            }
        }
    }
    // The right object was found but has no such note; the version stays empty and no other object
    // is asked.
    return 1;
}

}  // namespace

std::string ExecutableFolder() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.parent_path().string();
}

std::string MakeTemporaryFolder(const std::filesystem::path& base, const std::string& stem,
                                std::string* error) {
    // mkdtemp replaces the six X's in place, so the string must be writable and afterwards holds
    // the real name.
    std::string pattern = (base / (stem + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        *error = std::strerror(errno);
        return std::string();
    }
    return pattern;
}

void SetVariable(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

void UnsetVariable(const char* name) { ::unsetenv(name); }

std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "";
    while (true) {
        const size_t colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        // An empty entry means the current folder: "/usr/bin::/bin" tries /usr/bin, then ".", then
        // /bin. An unset PATH acts as one empty entry.
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) return "";
        rest.remove_prefix(colon + 1);
    }
}

// The program's standard output and error go to files of a fresh folder, so
// that neither can block the other.
std::optional<ProgramOutput> RunProgram(const std::string& program, const std::vector<std::string>& args,
                                 std::string* error) {
    std::string folder = (std::filesystem::temp_directory_path() / "tr917-run-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        *error = fmt::format("no temporary folder for {}'s output", program);
        return std::nullopt;
    }
    const std::string outPath = folder + "/out";
    const std::string errPath = folder + "/err";
    ProgramOutput result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // From here to execv this is the child; it leaves by _exit, which does not flush the stdio
        // buffers copied from the parent a second time.
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0) ::_exit(126);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        // The casts only satisfy execv's signature, which does not change the strings.
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    if (pid > 0) {
        int status = 0;
        // A signal can interrupt the wait before the child ends, so EINTR waits again.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = OutputOf(outPath);
        result.err = OutputOf(errPath);
    }
    std::error_code ec;
    // Runs after both files were read, and also when fork failed, so the folder goes either way.
    std::filesystem::remove_all(folder, ec);
    if (pid < 0) {
        *error = program + " could not be started";
        return std::nullopt;
    }
    return result;
}

std::string ModuleVersion(const void* address) {
    NoteSearch search;
    search.address = reinterpret_cast<uintptr_t>(address);
    dl_iterate_phdr(FindVersionNote, &search);
    return search.version;
}

std::string RealBusRefusal() { return std::string(); }

std::unique_ptr<i2cdev::Adapter> OpenBusAdapter(const std::string& device, int* error) {
    return i2cdev::LinuxAdapter::Open(device, error);
}

}  // namespace tool::os
