// SPDX-License-Identifier: MIT
// The registry differential: one list of call sequences of the kernel's
// registry services, run against whichever implementation a program binds
// (the Linux stand-in, or Wine's ntoskrnl.exe under Wine), each call written
// as one line of a transcript. Two transcripts that differ show where the
// stand-in does not behave as the kernel does.
//
// The sequences work below \Registry\Machine\Software\TR917Probe, which must
// not exist when they start, and hold at most one key open at a time (the
// stand-in's handle holds the hive's lock).
#ifndef TR917_TESTS_WINE_REGISTRY_SEQUENCES_H
#define TR917_TESTS_WINE_REGISTRY_SEQUENCES_H

#include <ostream>

#include "kernel/registry.h"

namespace registry_probe {

// The five services as one implementation provides them.
struct Services {
    void(TR917_NTAPI* InitUnicodeString)(tr917::UNICODE_STRING*, const tr917::WCHAR*);
    tr917::NTSTATUS(TR917_NTAPI* CreateKey)(tr917::HANDLE*, tr917::ACCESS_MASK,
                                            tr917::OBJECT_ATTRIBUTES*, tr917::ULONG,
                                            tr917::UNICODE_STRING*, tr917::ULONG,
                                            tr917::ULONG*);
    tr917::NTSTATUS(TR917_NTAPI* QueryValueKey)(tr917::HANDLE, tr917::UNICODE_STRING*,
                                                tr917::KEY_VALUE_INFORMATION_CLASS, void*,
                                                tr917::ULONG, tr917::ULONG*);
    tr917::NTSTATUS(TR917_NTAPI* SetValueKey)(tr917::HANDLE, tr917::UNICODE_STRING*,
                                              tr917::ULONG, tr917::ULONG, void*, tr917::ULONG);
    tr917::NTSTATUS(TR917_NTAPI* Close)(tr917::HANDLE);
};

// Runs every sequence in order and writes the transcript to `out`.
void RunSequences(const Services& services, std::ostream& out);

}  // namespace registry_probe

#endif
