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

'''
This decoder stacks on top of the 'i2c' PD and shows the accesses of a TR917
TV-out video encoder to its registers: each access as the module makes it
(register, width, value, read or write, the value assembled from its bytes,
lowest first), the register's name and its fields, the register group of the
programming pass that a write belongs to, and warnings (a register the map
does not know, a value outside its fields, a missing ACK, a transfer cut
short, a repeated START that interrupts an access, a START inside a byte).
Every access is shown or has a warning in its place. Traffic to other
devices on the bus is ignored.

Options: 'address' picks the chip's address (0x94 or 0xD4, or the same in the
7-bit form, 0x4A or 0x6A, in either case; 'any' takes both, each access
saying its chip and each chip's groups followed on their own);
'address_format' says how the i2c decoder below shows addresses ('shifted',
its default, or 'unshifted'): a chip address in the other form is warned
about.
'''

from .pd import Decoder
