// SPDX-License-Identifier: MIT
// The tool's system calls on Windows (os.h), for tr917.exe. It drives the
// simulated chip only: Windows has no /dev/i2c-N, so --bus is refused.
#include <windows.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "os.h"

namespace tool::os {
namespace {

// Does the tool's system work on Windows, with the same functions as the Linux side but no real
// bus. RunProgram builds one command line with Quoted, hands the child two inheritable files for
// its output, waits, and reads them back before it removes their folder. ModuleVersion finds the
// module around an address and takes the numbers from its version resource. Failures come back as
// empty strings, nullopt or null, with a text or code in *error where the function has one.
std::string ErrorText(DWORD error) { return fmt::format("Windows error {}", error); }

// A command-line argument quoted as CommandLineToArgvW and the C runtime
// split them.
std::string Quoted(const std::string& arg) {
    // Backslashes alone need no quoting, so C:\tools\x passes as it is; an empty argument does
    // need quotes, or it would vanish from the line.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only in front of a quote. There each is doubled and one more
        // escapes the quote, so one backslash and a quote become three backslashes and a quote;
        // before any other character they are copied unchanged.
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

HANDLE Inheritable(const std::string& path) {
    // The TRUE lets a child inherit the handle; without it the child could not write to the file.
    // A failed open gives INVALID_HANDLE_VALUE, which RunProgram tests for.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string OutputOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string ExecutableFolder() {
    char path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A result equal to the buffer's size means the path was cut off, so it counts as unknown.
    if (n == 0 || n == sizeof path) return std::string();
    return std::filesystem::path(std::string(path, n)).parent_path().string();
}

std::string MakeTemporaryFolder(const std::filesystem::path& base, const std::string& stem,
                                std::string* error) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string folder =
            (base / fmt::format("{}{}-{}-{}", stem, GetCurrentProcessId(), GetTickCount(), attempt))
                .string();
        if (CreateDirectoryA(folder.c_str(), nullptr)) return folder;
        // Only a name already taken is worth another attempt; any other error, such as a missing
        // base folder, would come back each time.
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            *error = ErrorText(GetLastError());
            return std::string();
        }
    }
    *error = "every name tried was taken";
    return std::string();
}

void SetVariable(const char* name, const std::string& value) { _putenv_s(name, value.c_str()); }

// An empty value removes the variable (_putenv_s).
void UnsetVariable(const char* name) { _putenv_s(name, ""); }

std::string FindProgram(const std::string& name) {
    char found[MAX_PATH * 4];
    const DWORD n = SearchPathA(nullptr, name.c_str(), ".exe", sizeof found, found, nullptr);
    // When the buffer is too small, SearchPathA returns the size it needs, not a length, so such a
    // result counts as not found.
    return n > 0 && n < sizeof found ? std::string(found, n) : std::string();
}

std::optional<ProgramOutput> RunProgram(const std::string& program,
                                        const std::vector<std::string>& args, std::string* error) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    const std::string folder = ec ? std::string() : MakeTemporaryFolder(base, "tr917-run-", error);
    // Covers both a missing temporary folder and a failed creation, and replaces the reason
    // MakeTemporaryFolder may have left in *error.
    if (folder.empty()) {
        *error = fmt::format("no temporary folder for {}'s output", program);
        return std::nullopt;
    }
    const std::string outPath = folder + "\\out";
    const std::string errPath = folder + "\\err";
    // The program's name comes first, since the child takes its argv[0] from this line.
    // CreateProcessA wants a writable buffer, hence line.data() below.
    std::string line = Quoted(program);
    for (const std::string& a : args) line += " " + Quoted(a);
    HANDLE out = Inheritable(outPath);
    HANDLE err = Inheritable(errPath);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // With this flag all three standard handles are taken from `startup`, so the parent's own
    // input has to be passed along explicitly.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // CreateProcessA is reached only when both files are open; otherwise `process` stays zeroed
    // and its handles must not be used.
    const bool started = out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                         CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    ProgramOutput result;
    if (started) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD status = 0;
        if (GetExitCodeProcess(process.hProcess, &status)) result.status = static_cast<int>(status);
        // Both handles belong to the parent, and the process handle is needed until the exit code
        // has been read.
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // Closed before the folder is removed, because Windows does not delete a file while a handle
    // opened without delete sharing, like these, is still open.
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
    if (started) {
        result.out = OutputOf(outPath);
        result.err = OutputOf(errPath);
    }
    std::filesystem::remove_all(folder, ec);
    if (!started) {
        *error = program + " could not be started";
        return std::nullopt;
    }
    return result;
}

// The image carries no version note on Windows: the version resource, when
// it has one (FileVersion of its first language).
std::string ModuleVersion(const void* address) {
    HMODULE module = nullptr;
    // The address may lie anywhere in the module. The reference count is left alone, so there is
    // no FreeLibrary to pair with this call.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<const char*>(address), &module)) {
        return std::string();
    }
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16));
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    // The pointer refers to the module's own image, so nothing is freed, and it holds only while
    // the module stays loaded.
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) return std::string();
    // VS_VERSIONINFO's fixed part: dwFileVersionMS and LS.
    const auto* words = static_cast<const BYTE*>(data);
    const DWORD size = SizeofResource(module, found);
    constexpr DWORD kSignature = 0xFEEF04BD;
    // The fixed part follows a header and a text key, so it is searched for in steps of 4 bytes.
    // The bound keeps the last read, bytes 12 to 15 after the signature, inside the resource.
    for (DWORD at = 0; at + 16 <= size; at += 4) {
        DWORD signature = 0;
        std::memcpy(&signature, words + at, 4);
        if (signature != kSignature) continue;
        DWORD high = 0;
        DWORD low = 0;
        std::memcpy(&high, words + at + 8, 4);
        std::memcpy(&low, words + at + 12, 4);
        // Each word holds two 16-bit parts: 0x00020005 and 0x00070000 give "2.5.7". The fourth
        // part, the low half of `low`, is left out.
        return fmt::format("{}.{}.{}", high >> 16, high & 0xFFFF, low >> 16);
    }
    return std::string();
}

std::string RealBusRefusal() {
    return "--bus drives a real TR917 through Linux's /dev/i2c-N, which Windows does not "
           "have: tr917.exe drives the simulated chip only";
}

std::unique_ptr<i2cdev::Adapter> OpenBusAdapter(const std::string&, int* error) {
    *error = -ENOSYS;
    return nullptr;
}

}  // namespace tool::os
