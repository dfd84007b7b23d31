# SPDX-License-Identifier: GPL-2.0-or-later
##
## TR917 TV encoder, stacked on the i2c decoder.
##

'''
This decoder stacks on top of the 'i2c' PD and shows the accesses of a TR917
TV-out video encoder to its registers: each access as the module makes it
(register, width, value, read or write, the value assembled from its bytes,
lowest first), the register's name and its fields, the register group of the
programming pass that a write belongs to, and warnings (a register the map
does not know, a value outside its fields, a missing ACK, a transfer cut
short). Traffic to other devices on the bus is ignored.

Options: 'address' picks the chip's address (0x94 or 0xD4, or the same in the
7-bit form, 0x4A or 0x6A; 'any' takes both); 'address_format' says how the
i2c decoder below shows addresses ('shifted', its default, or 'unshifted').
'''

from .pd import Decoder
