# SPDX-License-Identifier: GPL-2.0-or-later
##
## Copyright (C) 2026-2027 the TR917 module authors
##
## This program is free software; you can redistribute it and/or modify
## it under the terms of the GNU General Public License as published by
## the Free Software Foundation; either version 2 of the License, or
## (at your option) any later version.
##
## This program is distributed in the hope that it will be useful,
## but WITHOUT ANY WARRANTY; without even the implied warranty of
## MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.  See the
## GNU General Public License for more details.
##
## You should have received a copy of the GNU General Public License
## along with this program; if not, see <http://www.gnu.org/licenses/>.
##

# The TR917's register map for the sigrok decoder, printed by make-tables
# (tools/sigrok/make_tables.cpp) from the module's register map
# (src/bus/registers.h). Do not edit: change the map, then build the target
# tr917-decoder-tables, which writes this file again.

# number: (name, width in bytes, encoding, meaning, largest value (0: the width's),
#          fields: (name, high bit, low bit, group, meaning), ...)
REGISTERS = {
    0x00: ('scaler-00', 2, 'plain', 'scaler word; the probe borrows it', 0, ()),
    0x02: ('scaler-02', 2, 'plain', 'scaler word', 0, ()),
    0x04: ('scaler-04', 2, 'plain', 'scaler word', 0, ()),
    0x06: ('scaler-06', 2, 'plain', 'scaler word', 0, ()),
    0x08: ('scaler-08', 2, 'signed', 'scaler word, may be negative', 0, ()),
    0x0A: ('scaler-0a', 2, 'plain', 'scaler word, always 0', 0, ()),
    0x0C: ('control', 2, 'plain', 'the control word', 0, (
        ('disable', 1, 0, None, '3 in the disabled word; cleared bit 1 first by the enable sequence'),
        ('clock', 2, 2, None, 'pulsed to take the clock ratio'),
        ('format-1', 4, 4, 'output', 'set by OutputFormat 1 and when off'),
        ('format-2', 3, 3, 'output', 'set by OutputFormat 2 and when off'),
        ('format-4', 10, 10, 'output', 'set by OutputFormat 4'),
        ('active', 5, 5, None, 'set while the encoder works'),
        ('lines625', 8, 8, None, 'set for the 625-line standards'),
    )),
    0x10: ('frame-pixels', 4, 'plain', 'clock ratio word', 0, ()),
    0x14: ('frame-clocks', 4, 'plain', 'clock ratio word', 0, ()),
    0x24: ('sharpness-code', 2, 'plain', '0..20', 20, ()),
    0x26: ('flicker-code', 2, 'plain', '0..16', 16, ()),
    0x32: ('revision', 2, 'plain', 'chip revision, read only', 0, ()),
    0x34: ('strobe', 2, 'plain', 'start-up, clock and closing strobes', 0, (
        ('clock-start', 5, 5, None, 'set before the clock ratio is loaded'),
        ('pulse', 10, 10, None, 'the closing strobes of a full pass'),
        ('start', 15, 15, None, 'written once at start-up'),
    )),
    0x38: ('scaler-38', 2, 'plain', 'scaler word', 0, ()),
    0x40: ('subcarrier', 4, 'plain', 'colour subcarrier increment', 0, ()),
    0x44: ('video-44', 1, 'plain', 'encoder byte', 0, ()),
    0x45: ('video-45', 1, 'plain', 'encoder byte', 0, ()),
    0x46: ('video-46', 1, 'plain', 'encoder byte', 0, ()),
    0x47: ('video-47', 1, 'plain', 'encoder byte', 0, ()),
    0x48: ('video-48', 1, 'plain', 'encoder byte', 0, ()),
    0x49: ('video-49', 1, 'plain', 'encoder byte', 0, ()),
    0x4A: ('video-4a', 1, 'plain', 'encoder byte', 0, ()),
    0x4B: ('sync-level', 1, 'plain', '0 while blanked', 0, ()),
    0x4C: ('burst-level', 1, 'plain', '0 while blanked', 0, ()),
    0x4D: ('video-4d', 1, 'plain', 'encoder byte', 0, ()),
    0x4E: ('black-level', 2, 'split', '10-bit level', 0, ()),
    0x50: ('blank-level', 2, 'split', '10-bit level', 0, ()),
    0x57: ('lines', 2, 'split', '525 or 625', 0, ()),
    0x5E: ('white-level', 2, 'split', '10-bit level; the black level while blanked', 0, ()),
    0x60: ('saturation-a', 1, 'plain', 'colour saturation', 0, ()),
    0x62: ('saturation-b', 1, 'plain', 'colour saturation', 0, ()),
    0x65: ('video-65', 1, 'plain', 'encoder byte', 0, ()),
    0x69: ('video-69', 1, 'plain', 'encoder byte', 0, ()),
    0x6C: ('video-6c', 1, 'plain', 'encoder byte', 0, ()),
    0x71: ('video-71', 1, 'plain', 'encoder byte', 0, ()),
    0x73: ('video-73', 1, 'plain', 'encoder byte', 0, ()),
    0x74: ('video-74', 1, 'plain', 'encoder bit byte', 0, ()),
    0x75: ('video-75', 1, 'plain', 'encoder byte', 0, ()),
    0x7C: ('level-7c', 2, 'split', '10-bit level', 0, ()),
    0x7E: ('scaler-latch', 1, 'plain', '1 from the scaler group to the end of the video group', 0, ()),
    0x8D: ('luma-filter', 1, 'plain', 'only on chips whose revision is not 0', 0, ()),
}

# The register groups of the programming pass, in the order of a full pass:
# (name, repeats, steps: (register, read, mask, bits, on revised chips only), ...)
GROUPS = (
    ('scaler', False, (
        (0x7E, False, 0xFF, 0x1, False),
        (0x0C, True, 0x0, 0x0, False),
        (0x0C, False, 0x20, 0x20, False),
        (0x34, False, 0xFFFF, 0x0, False),
        (0x0A, False, 0xFFFF, 0x0, False),
        (0x00, False, 0x0, 0x0, False),
        (0x02, False, 0x0, 0x0, False),
        (0x04, False, 0x0, 0x0, False),
        (0x06, False, 0x0, 0x0, False),
        (0x08, False, 0x0, 0x0, False),
        (0x38, False, 0x0, 0x0, False),
    )),
    ('clock', False, (
        (0x34, False, 0xFFFF, 0x20, False),
        (0x10, False, 0x0, 0x0, False),
        (0x14, False, 0x0, 0x0, False),
        (0x0C, False, 0x4, 0x4, False),
        (0x0C, False, 0x4, 0x0, False),
    )),
    ('output-format', False, (
        (0x0C, True, 0x3, 0x0, False),
        (0x0C, False, 0x3, 0x0, False),
    )),
    ('video', False, (
        (0x40, False, 0x0, 0x0, False),
        (0x44, False, 0x0, 0x0, False),
        (0x45, False, 0x0, 0x0, False),
        (0x46, False, 0x0, 0x0, False),
        (0x47, False, 0x0, 0x0, False),
        (0x48, False, 0x0, 0x0, False),
        (0x49, False, 0x0, 0x0, False),
        (0x4A, False, 0x0, 0x0, False),
        (0x4B, False, 0x0, 0x0, False),
        (0x4C, False, 0x0, 0x0, False),
        (0x4D, False, 0x0, 0x0, False),
        (0x50, False, 0x0, 0x0, False),
        (0x57, False, 0x0, 0x0, False),
        (0x65, False, 0x0, 0x0, False),
        (0x69, False, 0x0, 0x0, False),
        (0x6C, False, 0x0, 0x0, False),
        (0x71, False, 0x0, 0x0, False),
        (0x73, False, 0x0, 0x0, False),
        (0x74, False, 0x0, 0x0, False),
        (0x75, False, 0x0, 0x0, False),
        (0x7C, False, 0x0, 0x0, False),
        (0x8D, False, 0x0, 0x0, True),
        (0x7E, False, 0xFF, 0x0, False),
    )),
    ('filter', False, (
        (0x24, False, 0x0, 0x0, False),
        (0x26, False, 0x0, 0x0, False),
        (0x47, False, 0x0, 0x0, False),
        (0x74, False, 0x0, 0x0, False),
        (0x8D, False, 0x0, 0x0, True),
        (0x45, False, 0x0, 0x0, False),
    )),
    ('level', False, (
        (0x4E, False, 0x0, 0x0, False),
        (0x5E, False, 0x0, 0x0, False),
        (0x60, False, 0x0, 0x0, False),
        (0x62, False, 0x0, 0x0, False),
    )),
    ('strobes', True, (
        (0x34, False, 0xFFFF, 0x400, False),
        (0x34, False, 0xFFFF, 0x0, False),
    )),
)
