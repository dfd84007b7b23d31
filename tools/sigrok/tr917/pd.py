# SPDX-License-Identifier: GPL-2.0-or-later
##
## The TR917 TV encoder's register accesses, read from the i2c decoder's
## output: each access as the module makes it, the register's name and
## fields, the register group of the programming pass, and warnings.
##
## The register and group tables (tables.py) are generated at build time from
## the module's register map; nothing of the map is written here.
##

import sigrokdecode as srd

from .tables import GROUPS, REGISTERS

# The annotation classes and rows, by position: saved PulseView sessions
# refer to them, so their ids and order never change (new ones go at the end).
ANN_WRITE, ANN_READ, ANN_REGISTER, ANN_FIELDS, ANN_GROUP, ANN_WARNING = range(6)

# The module's two bus addresses, in the 8-bit form (R/W bit clear).
CHIP_ADDRESSES = (0x94, 0xD4)
# The option's values: either address, in the 8-bit or the 7-bit form.
ADDRESS_CHOICES = {
    'any': CHIP_ADDRESSES,
    '0x94': (0x94,), '0x4A': (0x94,),
    '0xD4': (0xD4,), '0x6A': (0xD4,),
}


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


class Decoder(srd.Decoder):
    api_version = 3
    id = 'tr917'
    name = 'TR917'
    longname = 'TR917 TV encoder'
    desc = 'TR917 TV-out video encoder: register accesses, fields and groups.'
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
        self.groups = GroupTracker()

    def start(self):
        self.out_ann = self.register(srd.OUTPUT_ANN)
        self.wanted = ADDRESS_CHOICES[self.options['address']]
        self.shifted = self.options['address_format'] == 'shifted'

    def put_ann(self, ss, es, cls, texts):
        self.put(ss, es, self.out_ann, [cls, texts])

    def warn(self, ss, es, text):
        self.put_ann(ss, es, ANN_WARNING, [text])

    # ---- Collecting an access ------------------------------------------------

    def begin(self, ss):
        self.access = {'ss': ss, 'es': ss, 'address': None, 'reg': None,
                       'read': False, 'turned': False, 'data': [], 'nack': None,
                       'last': None}

    def address_byte(self, d):
        """The address byte in the 8-bit form, R/W bit clear."""
        return (d << 1) & 0xFE if self.shifted else d & 0xFE

    def decode(self, ss, es, data):
        cmd, d = data
        if cmd == 'BITS':
            return
        a = self.access
        if cmd == 'START':
            if a is not None:
                self.finish(a, 'no STOP before the next START')
            self.begin(ss)
            return
        if a is None:
            return  # not ours, or a capture that began inside an access
        a['es'] = es
        if cmd == 'START REPEAT':
            if a['reg'] is None or a['data']:
                self.finish(a, 'a repeated START where the access should end')
                self.begin(ss)
            else:
                a['turned'] = True
        elif cmd in ('ADDRESS WRITE', 'ADDRESS READ'):
            address = self.address_byte(d)
            if address not in self.wanted:
                self.access = None  # another device: ignored
                return
            a['address'] = address
            a['last'] = 'address'
            if cmd == 'ADDRESS READ':
                a['read'] = True
        elif cmd == 'DATA WRITE':
            if a['reg'] is None:
                a['reg'] = d
                a['last'] = 'register'
            else:
                a['data'].append((d, ss, es))
                a['last'] = 'data'
        elif cmd == 'DATA READ':
            a['data'].append((d, ss, es))
            a['last'] = 'read'
        elif cmd == 'NACK':
            # The host NACKs the last byte it reads: that ends a read.
            if a['last'] != 'read' and a['nack'] is None:
                a['nack'] = (a['last'], len(a['data']), ss, es)
        elif cmd == 'STOP':
            self.finish(a, None)
            self.access = None

    # ---- An access done ------------------------------------------------------

    def finish(self, a, cut):
        ss, es = a['ss'], a['es']
        if a['address'] is None:
            return
        if a['nack'] is not None and a['nack'][0] == 'address':
            self.warn(ss, es, 'missing ACK: no chip answers at 0x%02X' % a['address'])
            return
        if a['reg'] is None:
            self.warn(ss, es, 'transfer cut short: no register byte')
            return
        data = a['data']
        read = a['read'] and a['turned']
        value = 0
        for i, (byte, _, _) in enumerate(data):
            value |= byte << (8 * i)
        width = len(data)
        reg = REGISTERS.get(a['reg'])
        if width == 0:
            if a['nack'] is not None:
                self.warn(ss, es, 'missing ACK at the register byte 0x%02X%s'
                          % (a['reg'], self.named(reg)))
            else:
                self.warn(ss, es, 'transfer cut short: no value after register 0x%02X%s'
                          % (a['reg'], self.named(reg)))
            self.groups.feed({'reg': -1, 'read': read, 'value': 0})
            return
        if read:
            text = 'R 0x%02X -> 0x%0*X (%d)' % (a['reg'], 2 * width, value, width)
            self.put_ann(ss, es, ANN_READ, [text, 'R %02X %0*X' % (a['reg'], 2 * width, value)])
        else:
            text = 'W 0x%02X <- 0x%0*X (%d)' % (a['reg'], 2 * width, value, width)
            self.put_ann(ss, es, ANN_WRITE, [text, 'W %02X %0*X' % (a['reg'], 2 * width, value)])
        if a['nack'] is not None:
            # Data bytes are counted from 1, as the tool's check-trace counts them.
            what, at = a['nack'][0], a['nack'][1]
            where = 'the register byte' if what == 'register' else 'data byte %d' % at
            self.warn(ss, es, 'missing ACK at %s of %s' % (where, text))
        if cut is not None:
            self.warn(ss, es, 'transfer cut short: %s after %s' % (cut, text))
        if reg is None:
            self.warn(ss, es, 'register 0x%02X is not in the map' % a['reg'])
            self.groups.feed({'reg': a['reg'], 'read': read, 'value': value})
            return
        self.put_ann(ss, es, ANN_REGISTER, [reg[0]])
        if a['nack'] is not None:
            pass  # the missing ACK cut it short, and says so
        elif width < reg[1]:
            self.warn(ss, es, 'transfer cut short: a stop in the middle of the value, '
                      '%d of the %d bytes of %s' % (width, reg[1], reg[0]))
        elif width > reg[1]:
            self.warn(ss, es, '%d bytes to %s, a %d-byte register' % (width, reg[0], reg[1]))
        else:
            self.put_ann(ss, es, ANN_FIELDS, [fields_text(reg, value)])
            problem = range_problem(reg, value, width)
            if problem is not None:
                self.warn(ss, es, 'value out of range: ' + problem)
        if width == reg[1] and a['nack'] is None and cut is None:
            self.name_group({'reg': a['reg'], 'read': read, 'value': value,
                             'ss': ss, 'es': es})
        else:
            self.groups.feed({'reg': -1, 'read': read, 'value': 0})

    @staticmethod
    def named(reg):
        return '' if reg is None else ' (%s)' % reg[0]

    def name_group(self, access):
        done = self.groups.feed(access)
        if done is None:
            return
        name, accesses = done
        self.put_ann(accesses[0]['ss'], accesses[-1]['es'], ANN_GROUP, [name + ' group', name])
