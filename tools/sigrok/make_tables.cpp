// SPDX-License-Identifier: MIT
// make-tables: prints the TR917 decoder's tables (tables.py) from the
// module's register map, so that the decoder's names, widths, encodings,
// fields and groups are those of the module, the simulated chip and the
// tool. The decoder's tables.py is its output, committed as it is (sigrok
// decoders have no build step); the build target tr917-decoder-tables
// writes it into the source tree, and tests/sigrok holds the two equal.
#include <cstdio>
#include <string>

#include "bus/registers.h"

namespace {

namespace regs = tr917::regs;

// A Python string literal.
std::string Quote(const char* text) {
    if (text == nullptr) return "None";
    std::string out = "'";
    for (const char* c = text; *c != '\0'; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u == '\\' || u == '\'') {
            out += '\\';
            out += *c;
        } else if (u < 0x20 || u > 0x7E) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", u);
            out += hex;
        } else {
            out += *c;
        }
    }
    return out + "'";
}

const char* EncodingName(regs::Encoding e) {
    switch (e) {
    case regs::Encoding::Split: return "split";
    case regs::Encoding::Signed: return "signed";
    case regs::Encoding::Plain: break;
    }
    return "plain";
}

const char* Bool(bool b) { return b ? "True" : "False"; }

void PrintRegisters() {
    std::printf(
        "# number: (name, width in bytes, encoding, meaning, largest value (0: the width's),\n"
        "#          fields: (name, high bit, low bit, group, meaning), ...)\n"
        "REGISTERS = {\n");
    for (const regs::Register& r : regs::kRegisterMap) {
        std::printf("    0x%02X: (%s, %u, '%s', %s, %u, (", r.Number, Quote(r.Name).c_str(),
                    r.Width, EncodingName(r.Encode), Quote(r.Meaning).c_str(),
                    static_cast<unsigned>(r.Max));
        for (uint8_t i = 0; i < r.FieldCount; ++i) {
            const regs::Field& f = r.Fields[i];
            std::printf("\n        (%s, %u, %u, %s, %s),", Quote(f.Name).c_str(), f.High, f.Low,
                        Quote(f.Group).c_str(), Quote(f.Meaning).c_str());
        }
        std::printf("%s)),\n", r.FieldCount > 0 ? "\n    " : "");
    }
    std::printf("}\n\n");
}

void PrintGroups() {
    std::printf(
        "# The register groups of the programming pass, in the order of a full pass:\n"
        "# (name, repeats, steps: (register, read, mask, bits, on revised chips only), ...)\n"
        "GROUPS = (\n");
    for (const regs::RegisterGroup& g : regs::kPassGroups) {
        std::printf("    (%s, %s, (\n", Quote(g.Name).c_str(), Bool(g.Repeats));
        for (uint8_t i = 0; i < g.StepCount; ++i) {
            const regs::GroupStep& s = g.Steps[i];
            std::printf("        (0x%02X, %s, 0x%X, 0x%X, %s),\n", s.Reg->Number, Bool(s.Read),
                        static_cast<unsigned>(s.Mask), static_cast<unsigned>(s.Bits),
                        Bool(s.RevisedOnly));
        }
        std::printf("    )),\n");
    }
    std::printf(")\n");
}

}  // namespace

int main() {
    // The decoder's files carry libsigrokdecode's licence header.
    std::printf("# SPDX-License-Identifier: GPL-2.0-or-later\n"
                "##\n"
                "## Copyright (C) 2026-2027 the TR917 module authors\n"
                "##\n"
                "## This program is free software; you can redistribute it and/or modify\n"
                "## it under the terms of the GNU General Public License as published by\n"
                "## the Free Software Foundation; either version 2 of the License, or\n"
                "## (at your option) any later version.\n"
                "##\n"
                "## This program is distributed in the hope that it will be useful,\n"
                "## but WITHOUT ANY WARRANTY; without even the implied warranty of\n"
                "## MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.  See the\n"
                "## GNU General Public License for more details.\n"
                "##\n"
                "## You should have received a copy of the GNU General Public License\n"
                "## along with this program; if not, see <http://www.gnu.org/licenses/>.\n"
                "##\n"
                "\n"
                "# The TR917's register map for the sigrok decoder, printed by make-tables\n"
                "# (tools/sigrok/make_tables.cpp) from the module's register map\n"
                "# (src/bus/registers.h). Do not edit: change the map, then build the target\n"
                "# tr917-decoder-tables, which writes this file again.\n\n");
    PrintRegisters();
    PrintGroups();
    return 0;
}
