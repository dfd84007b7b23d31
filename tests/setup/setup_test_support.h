// SPDX-License-Identifier: MIT
// Shared inputs and reference data of the setup computation tests.
#ifndef TR917_TESTS_SETUP_SETUP_TEST_SUPPORT_H
#define TR917_TESTS_SETUP_SETUP_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "interface/startup.h"
#include "program/program.h"
#include "setup/setup.h"

namespace tr917::test {

inline const char* StandardName(int32_t s) {
    static const char* const kNames[] = {"NTSC-M", "PAL-B/D/G/H/I", "NTSC-J",
                                         "PAL-M", "PAL-N"};
    return (s >= 0 && s < kStandardCount) ? kNames[s] : "?";
}

inline std::string PairName(int32_t mode, int32_t standard) {
    return "mode " + std::to_string(mode) + ", " + StandardName(standard);
}

// The inputs of the first pass after start-up, with the settings' defaults:
// the module's start-up values, filled in as the pass fills them.
inline SetupParams FirstPassInputs(int32_t mode, int32_t standard) {
    DeviceRecord record{};
    WriteStartupValues(&record);
    SetupParams p{};
    p.StandardIndex = standard;
    p.ModeIndex = mode;
    FillSettingInputs(record, &p);
    return p;
}

// ComputeTiming followed by ComputeClock, as the pass runs them.
inline SetupParams Timed(SetupParams p) {
    if (!ComputeTiming(&p)) {
        ADD_FAILURE() << "ComputeTiming returned FALSE";
    }
    if (!ComputeClock(&p)) {
        ADD_FAILURE() << "ComputeClock returned FALSE";
    }
    return p;
}

// One vertical scale table, as the characterisation of the vertical scaler
// prints it: "a–b: v" means every VTotal from a to b in the table's step
// has the Reg38 value v.
struct VScaleReference {
    int32_t Mode;
    int32_t Lines;
    int32_t First;
    int32_t Last;
    int32_t Step;
    int32_t Rows;
    int32_t Reg02;
    const char* Runs;
};

// clang-format off
inline const VScaleReference kVScaleReference[] = {
    {0, 525, 541, 677, 4, 35, 32,
     "541–553: 64; 557: 88; 561–569: 64; 573: 72; 577–589: 64; 593: 72; 597–609: 64; 613: 91; 617: 72; 621: 96; 625–629: 72; 633: 64; 637: 94; 641: 64; 645: 80; 649: 86; 653: 88; 657: 108; 661–677: 64"},
    {0, 625, 625, 801, 4, 45, 40,
     "625–637: 96; 641: 80; 645–801: 96"},
    {1, 525, 525, 605, 4, 21, 26,
     "525–589: 82; 593–601: 64; 605: 88"},
    {1, 625, 625, 705, 4, 21, 26,
     "625–685: 96; 689: 80; 693–705: 96"},
    {2, 525, 658, 802, 4, 37, 26,
     "658: 108; 662–794: 64; 798: 48; 802: 64"},
    {2, 625, 625, 717, 4, 24, 26,
     "625–705: 96; 709: 80; 713–717: 96"},
    {3, 525, 680, 800, 5, 25, 50,
     "680: 72; 685: 64; 690: 49; 695: 64; 700: 33; 705: 37; 710: 64; 715: 72; 720: 80; 725: 48; 730–740: 80; 745: 64; 750–755: 80; 760: 48; 765: 64; 770: 80; 775–785: 64; 790–800: 80"},
    {3, 625, 680, 800, 5, 25, 57,
     "680: 128; 685: 88; 690: 49; 695: 128; 700: 96; 705: 69; 710: 74; 715–725: 80; 730: 69; 735–800: 80"},
};
// clang-format on

// Lines per frame of each StandardIndex, for picking a reference table.
inline int32_t ReferenceLines(int32_t standard) {
    return (standard == 1 || standard == 4) ? 625 : 525;
}

inline const VScaleReference& ReferenceTable(int32_t mode, int32_t standard) {
    for (const VScaleReference& t : kVScaleReference) {
        if (t.Mode == mode && t.Lines == ReferenceLines(standard)) {
            return t;
        }
    }
    return kVScaleReference[0];  // not reached for mode 0..3
}

struct ParsedRuns {
    bool Ok = false;
    std::string Error;
    std::vector<int32_t> Reg38;  // one per row, row k is VTotal First + k*Step
};

// Expands the printed runs into rows. Fails on a run that does not start
// where the previous one ended, that is off the table's step, or on runs
// that do not end at the table's last VTotal.
inline ParsedRuns ParseRuns(const VScaleReference& t) {
    ParsedRuns out;
    std::string text = t.Runs;
    // The printed ranges use an en dash.
    for (size_t at; (at = text.find("\xE2\x80\x93")) != std::string::npos;) {
        text.replace(at, 3, "-");
    }
    int32_t next = t.First;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(';', pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string run = text.substr(pos, end - pos);
        pos = end + 1;
        int from = 0, to = 0, value = 0;
        if (std::sscanf(run.c_str(), " %d-%d: %d", &from, &to, &value) != 3) {
            to = -1;
            if (std::sscanf(run.c_str(), " %d: %d", &from, &value) != 2) {
                out.Error = "unreadable run '" + run + "'";
                return out;
            }
            to = from;
        }
        if (from != next || to < from || (to - from) % t.Step != 0) {
            out.Error = "run '" + run + "' does not follow at " +
                        std::to_string(next);
            return out;
        }
        for (int32_t v = from; v <= to; v += t.Step) {
            out.Reg38.push_back(value);
        }
        next = to + t.Step;
    }
    if (next != t.Last + t.Step) {
        out.Error = "runs end before " + std::to_string(t.Last);
        return out;
    }
    out.Ok = true;
    return out;
}

}  // namespace tr917::test

#endif
