// SPDX-License-Identifier: MIT
// The registry differential on Linux: the sequences against the registry
// stand-in, on the hive that TR917_HIVE names. Prints the transcript.
#include <iostream>

#include "registry_sequences.h"

int main() {
    const registry_probe::Services services = {
        tr917::RtlInitUnicodeString, tr917::ZwCreateKey, tr917::ZwQueryValueKey,
        tr917::ZwSetValueKey, tr917::ZwClose};
    registry_probe::RunSequences(services, std::cout);
    return 0;
}
