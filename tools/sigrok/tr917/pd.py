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

# The TR917 TV encoder's register accesses, read from the i2c decoder's
# output: each access as the module makes it, the register's name and
# fields, the register group of the programming pass, and warnings.
#
# The register and group tables (tables.py) are made by make-tables from the
# module's register map; nothing of the map is written here.

import sigrokdecode as srd

from .tables import GROUPS, REGISTERS

# The annotation classes and rows, by position: saved PulseView sessions
# refer to them, so their ids and order never change (new ones go at the end).
ANN_WRITE, ANN_READ, ANN_REGISTER, ANN_FIELDS, ANN_GROUP, ANN_WARNING = range(6)

# The module's two bus addresses, in the 8-bit form (R/W bit clear).
CHIP_ADDRESSES = (0x94, 0xD4)


def chosen_addresses(text):
    """The chip addresses that the option `address` names: 'any', or either
    address in the 8-bit (0x94, 0xD4) or 7-bit (0x4A, 0x6A) form, in any
    case. A bad value raises ValueError with a message that names it and the
    valid ones."""
    word = str(text).strip().lower()
    if word == 'any':
        return CHIP_ADDRESSES
    try:
        value = int(word, 16) if word.startswith('0x') else None
    except ValueError:
        value = None
    for address in CHIP_ADDRESSES:
        if value in (address, address >> 1):
            return (address,)
    raise ValueError("address=%s is not an address of the TR917; valid: any, 0x94, 0xD4 "
                     "(8-bit form), 0x4A, 0x6A (7-bit form)" % text)


def chosen_format(text):
    """True for the option address_format's 'shifted', False for 'unshifted'."""
    word = str(text).strip().lower()
    if word not in ('shifted', 'unshifted'):
        raise ValueError("address_format=%s is not a form of the i2c decoder's addresses; "
                         "valid: shifted, unshifted" % text)
    return word == 'shifted'


def number(reg, value):
    """The number that `value` of `reg` carries, by the register's encoding."""
    encoding = reg[2]
    if encoding == 'split':
        return ((value & 0xFF) << 2) | ((value >> 8) & 3)
    if encoding == 'signed':
        low = value & 0xFF
        if low == 0:
            return value >> 8
        return low - 0x100 if low & 0x80 else low
    return value


def field_value(field, value):
    high, low = field[1], field[2]
    return (value >> low) & ((1 << (high - low + 1)) - 1)


def fields_text(reg, value):
    """The register's value as the tool's trace prints it."""
    name, fields = reg[0], reg[5]
    if not fields:
        return '%s=%d' % (name, number(reg, value))
    parts = []
    i = 0
    while i < len(fields):
        f = fields[i]
        if f[3] is not None:
            # A group's fields stand together in the map.
            j = i
            while j < len(fields) and fields[j][3] == f[3]:
                j += 1
            bits = [g[0] for g in fields[i:j] if field_value(g, value)]
            if bits:
                parts.append('%s=%s' % (f[3], '|'.join(bits)))
            i = j
            continue
        v = field_value(f, value)
        if v:
            parts.append(f[0] if f[1] == f[2] else '%s=%d' % (f[0], v))
        i += 1
    return ' '.join(parts) if parts else 'clear'


def range_problem(reg, value, width):
    """Why `value` lies outside what the register's fields hold, or None."""
    name, encoding, largest, fields = reg[0], reg[2], reg[4], reg[5]
    if fields:
        covered = 0
        for f in fields:
            covered |= ((1 << (f[1] - f[2] + 1)) - 1) << f[2]
        stray = value & ~covered
        if stray:
            return '%s: bits 0x%0*X set outside its fields' % (name, 2 * width, stray)
        return None
    if encoding == 'split' and value & ~0x3FF:
        return ('%s: 0x%0*X is not a 10-bit level in split form (bits 0x%0*X)'
                % (name, 2 * width, value, 2 * width, value & ~0x3FF))
    if encoding == 'signed' and value & 0xFF and value >> 8:
        return ('%s: 0x%0*X is not a signed scaler word (both bytes set)'
                % (name, 2 * width, value))
    if largest and number(reg, value) > largest:
        return '%s=%d is outside 0..%d' % (name, number(reg, value), largest)
    return None


class GroupTracker:
    """Which register group of the programming pass an access belongs to.

    An access that is a group's next step continues it; one that is the first
    step of a group starts it, the groups after the current one in pass order
    tried first. A group is named once all its steps were seen (each pair of
    the repeated strobes), so that a sequence that only begins like a group
    is named as none.
    """

    def __init__(self):
        self.group = None   # index into GROUPS
        self.step = 0       # the next step of it
        self.pending = []   # the accesses of the group so far
        self.last = None    # the group last named, for the search order

    @staticmethod
    def matches(step, access):
        reg, read, mask, bits, _ = step
        return (access['reg'] == reg and access['read'] == read
                and access['value'] & mask == bits)

    @staticmethod
    def next_step(steps, at, access):
        """The step after `access` when it is one at `at`, skipping steps of a
        revised chip; None when it is not."""
        while at < len(steps):
            if GroupTracker.matches(steps[at], access):
                return at + 1
            if not steps[at][4]:
                return None
            at += 1
        return None

    def feed(self, access):
        """Takes an access; returns (group name, accesses) when it completes
        a group, else None."""
        if self.group is not None:
            at = self.next_step(GROUPS[self.group][2], self.step, access)
            if at is not None:
                return self.advance(at, access)
        self.group, self.pending = None, []
        begin = 0 if self.last is None else self.last + 1
        for k in range(len(GROUPS)):
            index = (begin + k) % len(GROUPS)
            at = self.next_step(GROUPS[index][2], 0, access)
            if at is not None:
                self.group = index
                return self.advance(at, access)
        return None

    def advance(self, at, access):
        name, repeats, steps = GROUPS[self.group]
        self.pending.append(access)
        rest = steps[at:]
        if rest and not all(s[4] for s in rest):
            self.step = at
            return None
        done = (name, self.pending)
        self.last = self.group
        self.pending = []
        if repeats:
            self.step = 0
        else:
            # What may remain are steps of a revised chip only: the group is
            # whole without them.
            self.group = None
        return done


# A repeated START this many clock periods after the last ACK began came
# inside the next byte: the i2c decoder saw at least one clock of that byte.
# At a byte's end it comes one period and the SCL high time after the ACK.
INSIDE_A_BYTE = 1.8

# How each warning's text begins: its short form.
WARNING_KINDS = ('missing ACK', 'transfer cut short', 'interrupted', 'glitch', 'too long',
                 'value out of range', 'unknown register', 'address format')


class Decoder(srd.Decoder):
    api_version = 3
    id = 'tr917'
    name = 'TR917'
    longname = 'TR917 TV encoder'
    desc = 'TV-out video encoder register accesses and groups.'
    license = 'gplv2+'
    inputs = ['i2c']
    outputs = []
    tags = ['Display', 'IC']
    options = (
        {'id': 'address', 'desc': 'Chip address (8-bit 0x94/0xD4 or 7-bit 0x4A/0x6A)',
            'default': 'any', 'values': ('any', '0x94', '0xD4', '0x4A', '0x6A')},
        {'id': 'address_format', 'desc': 'Address form the i2c decoder shows',
            'default': 'shifted', 'values': ('shifted', 'unshifted')},
    )
    annotations = (
        ('write', 'Register write'),
        ('read', 'Register read'),
        ('register', 'Register name'),
        ('fields', 'Register fields'),
        ('group', 'Register group of the programming pass'),
        ('warning', 'Warning'),
    )
    annotation_rows = (
        ('accesses', 'Accesses', (ANN_WRITE, ANN_READ)),
        ('registers', 'Registers', (ANN_REGISTER,)),
        ('fields', 'Fields', (ANN_FIELDS,)),
        ('groups', 'Groups', (ANN_GROUP,)),
        ('warnings', 'Warnings', (ANN_WARNING,)),
    )

    def __init__(self):
        self.reset()

    def reset(self):
        self.access = None
        self.trackers = {}

    def start(self):
        self.out_ann = self.register(srd.OUTPUT_ANN)
        self.wanted = chosen_addresses(self.options['address'])
        self.shifted = chosen_format(self.options['address_format'])
        # With both chips shown, each access says whose it is.
        self.say_address = len(self.wanted) > 1

    def put_ann(self, a, ss, es, cls, texts):
        if self.say_address and a is not None and cls != ANN_REGISTER and cls != ANN_FIELDS:
            texts = ['at 0x%02X: %s' % (a['address'], texts[0])] + texts
        self.put(ss, es, self.out_ann, [cls, texts])

    def warn(self, a, ss, es, text):
        """A warning: its text, then the kind of fault (how the text begins),
        then a mark, for the zoom levels."""
        kind = next((k for k in WARNING_KINDS if text.startswith(k)), 'warning')
        self.put_ann(a, ss, es, ANN_WARNING, [text, kind, '!'])

    def tracker(self, address):
        """The register groups of one chip: each chip's pass is its own."""
        return self.trackers.setdefault(address, GroupTracker())

    # ---- Collecting an access ------------------------------------------------

    def begin(self, ss):
        self.access = {'ss': ss, 'es': ss, 'address': None, 'reg': None,
                       'read': False, 'turned': False, 'data': [], 'nack': None,
                       'last': None, 'ack': None, 'repeat': None, 'skip': False}

    def skip_transfer(self):
        """Ignores the rest of the transfer, up to its STOP or repeated START."""
        self.access = {'skip': True}

    def address_byte(self, d):
        """The address byte in the 8-bit form, R/W bit clear."""
        return (d << 1) & 0xFE if self.shifted else d & 0xFE

    def other_form(self, d):
        """The chip's address that `d` is in the other address form, or None."""
        if self.shifted:
            other = d & 0xFE
        else:
            other = d << 1 if d < 0x80 else None
        return other if other in self.wanted else None

    @staticmethod
    def inside_byte(a, ss):
        """Whether a condition at `ss` came inside a byte, not after one."""
        if a['ack'] is None:
            return False
        ack_ss, ack_es = a['ack']
        return ss - ack_ss > INSIDE_A_BYTE * max(ack_es - ack_ss, 1)

    def decode(self, ss, es, data):
        cmd, d = data
        if cmd == 'BITS':
            return
        a = self.access
        if cmd == 'START':
            if a is not None and not a['skip']:
                self.finish(a, ('no stop', None))
            self.begin(ss)
            return
        if a is None:
            return  # a capture that began inside a transfer
        if a['skip']:
            if cmd == 'STOP':
                self.access = None
            elif cmd == 'START REPEAT':
                self.begin(ss)
            return
        if cmd == 'START REPEAT':
            a['repeat'] = (ss, self.inside_byte(a, ss))
        elif cmd in ('ADDRESS WRITE', 'ADDRESS READ'):
            self.address(a, es, cmd == 'ADDRESS READ', d)
        elif cmd == 'DATA WRITE':
            if a['reg'] is None:
                a['reg'] = d
                a['last'] = 'register'
            else:
                a['data'].append((d, ss, es))
                a['last'] = 'data'
            a['es'] = es
        elif cmd == 'DATA READ':
            a['data'].append((d, ss, es))
            a['last'] = 'read'
            a['es'] = es
        elif cmd in ('ACK', 'NACK'):
            a['ack'] = (ss, es)
            a['es'] = es
            # The host NACKs the last byte it reads: that ends a read.
            if cmd == 'NACK' and a['last'] != 'read' and a['nack'] is None:
                a['nack'] = (a['last'], len(a['data']), ss, es)
        elif cmd == 'STOP':
            a['es'] = es
            self.finish(a, None)
            self.access = None

    def address(self, a, es, read, d):
        address = self.address_byte(d)
        repeat, a['repeat'] = a['repeat'], None
        if repeat is None:
            # The address after the START.
            if address in self.wanted:
                a.update(address=address, read=read, last='address', es=es)
                return
            other = self.other_form(d)
            if other is not None:
                self.address_form_warning(a['ss'], es, d, other)
            self.skip_transfer()
            return
        if (read and address == a['address'] and a['reg'] is not None and not a['data']
                and not a['turned'] and a['nack'] is None):
            # The read's second part: the same chip, after the register byte.
            a.update(read=True, turned=True, last='read address', es=es)
            return
        # Anything else ends the access at the repeated START.
        repeat_ss, inside = repeat
        to = address | (1 if read else 0)
        self.finish(a, ('glitch' if inside else 'repeat', to))
        if inside or address not in self.wanted:
            self.skip_transfer()
            return
        self.begin(repeat_ss)
        self.access.update(address=address, read=read, last='address', es=es)

    def address_form_warning(self, ss, es, d, other):
        if self.shifted:
            text = ("address format: the i2c decoder shows 0x%02X, the TR917's address in the "
                    "8-bit form (its address_format=unshifted): set tr917's address_format="
                    "unshifted too" % d)
        else:
            text = ("address format: the i2c decoder shows 0x%02X, the TR917's address 0x%02X "
                    "in the 7-bit form (its address_format=shifted): set tr917's "
                    "address_format=shifted too" % (d, other))
        self.warn(None, ss, es, text)

    # ---- An access done ------------------------------------------------------

    @staticmethod
    def named(reg):
        return '' if reg is None else ' (%s)' % reg[0]

    def cut_text(self, a, cut, text):
        """What ended the access early; `text` is the access so far, or None
        when it has no value yet."""
        kind, to = cut
        if text is None:
            where = 'the register byte 0x%02X%s' % (a['reg'], self.named(REGISTERS.get(a['reg'])))
            after, inside = 'after ' + where, 'data byte 1 after ' + where
        else:
            after = 'after ' + text
            inside = 'data byte %d of %s' % (len(a['data']) + 1, text)
        if kind == 'no stop':
            return 'transfer cut short: no STOP before the next START ' + after
        if kind == 'repeat':
            return 'interrupted: a repeated START to 0x%02X %s' % (to, after)
        return ('glitch: a START inside %s (SDA fell while SCL was high), the rest read as '
                'address 0x%02X: the access is lost' % (inside, to))

    def finish(self, a, cut):
        ss, es = a['ss'], a['es']
        if a['address'] is None:
            return
        groups = self.tracker(a['address'])
        nack = a['nack']
        if nack is not None and nack[0] == 'address':
            self.warn(a, ss, es, 'missing ACK: no chip answers at 0x%02X' % a['address'])
            return
        if a['reg'] is None:
            if cut is not None and cut[0] == 'glitch':
                self.warn(a, ss, es, 'glitch: a START inside the register byte (SDA fell '
                          'while SCL was high), the rest read as address 0x%02X: the access '
                          'is lost' % cut[1])
            else:
                self.warn(a, ss, es, 'transfer cut short: no register byte')
            groups.feed({'reg': -1, 'read': False, 'value': 0})
            return
        reg = REGISTERS.get(a['reg'])
        if nack is not None and nack[0] == 'read address':
            self.warn(a, ss, es, 'missing ACK at the read phase: the chip acknowledged 0x%02X '
                      'and the register byte 0x%02X%s, not 0x%02X'
                      % (a['address'], a['reg'], self.named(reg), a['address'] | 1))
            groups.feed({'reg': -1, 'read': True, 'value': 0})
            return
        data = a['data']
        read = a['read'] and a['turned']
        value = 0
        for i, (byte, _, _) in enumerate(data):
            value |= byte << (8 * i)
        width = len(data)
        if width == 0:
            if nack is not None:
                self.warn(a, ss, es, 'missing ACK at the register byte 0x%02X%s'
                          % (a['reg'], self.named(reg)))
            elif cut is not None:
                self.warn(a, ss, es, self.cut_text(a, cut, None))
            else:
                self.warn(a, ss, es, 'transfer cut short: no value after register 0x%02X%s'
                          % (a['reg'], self.named(reg)))
            groups.feed({'reg': -1, 'read': read, 'value': 0})
            return
        digits = 2 * width
        if read:
            text = 'R 0x%02X -> 0x%0*X (%d)' % (a['reg'], digits, value, width)
            self.put_ann(a, ss, es, ANN_READ,
                         [text, 'R %02X=%0*X' % (a['reg'], digits, value), 'R'])
        else:
            text = 'W 0x%02X <- 0x%0*X (%d)' % (a['reg'], digits, value, width)
            self.put_ann(a, ss, es, ANN_WRITE,
                         [text, 'W %02X=%0*X' % (a['reg'], digits, value), 'W'])
        if nack is not None:
            # Data bytes are counted from 1, as the tool's check-trace counts them.
            where = 'the register byte' if nack[0] == 'register' else 'data byte %d' % nack[1]
            self.warn(a, ss, es, 'missing ACK at %s of %s' % (where, text))
        if cut is not None:
            self.warn(a, ss, es, self.cut_text(a, cut, text))
        if reg is None:
            self.warn(a, ss, es, 'unknown register: 0x%02X is not in the map' % a['reg'])
            groups.feed({'reg': a['reg'], 'read': read, 'value': value})
            return
        self.put_ann(a, ss, es, ANN_REGISTER, [reg[0], '%02X' % a['reg']])
        if nack is not None or cut is not None:
            pass  # what cut it short says so
        elif width < reg[1]:
            self.warn(a, ss, es, 'transfer cut short: a stop in the middle of the value, '
                      '%d of the %d bytes of %s' % (width, reg[1], reg[0]))
        elif width > reg[1]:
            self.warn(a, ss, es, 'too long: %d bytes to %s, a %d-byte register'
                      % (width, reg[0], reg[1]))
        else:
            self.put_ann(a, ss, es, ANN_FIELDS, [fields_text(reg, value)])
            problem = range_problem(reg, value, width)
            if problem is not None:
                self.warn(a, ss, es, 'value out of range: ' + problem)
        if width == reg[1] and nack is None and cut is None:
            done = groups.feed({'reg': a['reg'], 'read': read, 'value': value,
                                'ss': ss, 'es': es})
            if done is not None:
                name, accesses = done
                self.put_ann(a, accesses[0]['ss'], accesses[-1]['es'], ANN_GROUP,
                             [name + ' group', name, name[0].upper()])
        else:
            groups.feed({'reg': -1, 'read': read, 'value': 0})
