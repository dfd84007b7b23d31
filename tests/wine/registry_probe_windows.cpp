// SPDX-License-Identifier: MIT
// The registry differential under Wine: the sequences against the kernel's
// registry services of Wine's ntoskrnl.exe, the same module that serves the
// imports of tr917.sys. Prints the transcript.
#include <cstdio>
#include <iostream>
#include <string>

#include "registry_sequences.h"
#include "windows_loader.h"

namespace {

template <typename Function>
bool Bind(const char* name, Function* function) {
    std::string error;
    *function = reinterpret_cast<Function>(wine_host::LoadExport("ntoskrnl.exe", name, &error));
    if (*function == nullptr) std::fprintf(stderr, "%s\n", error.c_str());
    return *function != nullptr;
}

}  // namespace

int main() {
    registry_probe::Services services{};
    if (!Bind("RtlInitUnicodeString", &services.InitUnicodeString) ||
        !Bind("ZwCreateKey", &services.CreateKey) ||
        !Bind("ZwQueryValueKey", &services.QueryValueKey) ||
        !Bind("ZwSetValueKey", &services.SetValueKey) || !Bind("ZwClose", &services.Close)) {
        return 1;
    }
    registry_probe::RunSequences(services, std::cout);
    return 0;
}
