#!/usr/bin/env python3
"""Writes text/decode/code_tables.cc: the C library's CP932 and EUC-JP, as tables.

Run on a host whose C library has both character sets (glibc's iconv):

    python3 text/decode/make_code_tables.py > text/decode/code_tables.cc

The tables are the one mapping that both hosts use, so that a file reads the
same on each; text/decode/code_tables_test.cc checks them against iconv again.
"""
import ctypes
import ctypes.util
import sys

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
libc.iconv_close.argtypes = [ctypes.c_void_p]


def converter(to, frm):
    cd = libc.iconv_open(to.encode(), frm.encode())
    if cd in (None, ctypes.c_void_p(-1).value):
        sys.exit(f"iconv cannot convert {frm} to {to}")

    def convert(data):
        """The whole of `data` converted, or None where any of it fails."""
        libc.iconv(cd, None, None, None, None)
        inbuf = ctypes.create_string_buffer(data, len(data))
        out = ctypes.create_string_buffer(64)
        in_ptr = ctypes.c_char_p(ctypes.addressof(inbuf))
        in_left = ctypes.c_size_t(len(data))
        out_ptr = ctypes.c_char_p(ctypes.addressof(out))
        out_left = ctypes.c_size_t(64)
        r = libc.iconv(cd, ctypes.byref(in_ptr), ctypes.byref(in_left),
                       ctypes.byref(out_ptr), ctypes.byref(out_left))
        if r == ctypes.c_size_t(-1).value or in_left.value != 0:
            return None
        r = libc.iconv(cd, None, None, ctypes.byref(out_ptr), ctypes.byref(out_left))
        if r == ctypes.c_size_t(-1).value:
            return None
        return out.raw[:64 - out_left.value]

    return convert


to_unicode = converter("UTF-32BE", "CP932")
from_unicode = converter("CP932", "UTF-32BE")
euc_to_unicode = converter("UTF-32BE", "EUC-JP")


def code_point(utf32):
    if utf32 is None or len(utf32) != 4:
        return None
    return int.from_bytes(utf32, "big")


def is_lead(b):
    return 0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC


# Code page 932 to Unicode: every single byte, and every lead byte with every
# second byte from 0x40 to 0xFC.
singles = [code_point(to_unicode(bytes([b]))) for b in range(256)]
leads = [b for b in range(256) if is_lead(b)]
pairs = {}
for lead in leads:
    for second in range(0x40, 0xFD):
        cp = code_point(to_unicode(bytes([lead, second])))
        if cp is not None:
            pairs[lead << 8 | second] = cp
for b in range(256):
    if is_lead(b) and singles[b] is not None:
        sys.exit(f"lead byte {b:#x} converts alone")
if any(cp > 0xFFFF for cp in pairs.values()):
    sys.exit("a code page 932 character outside the first plane")

# Unicode to code page 932 wherever that is not simply the inverse of the
# above: the character that several codes give (its code is the one iconv
# writes), and the characters that only this way has.
inverse = {}
for b, cp in enumerate(singles):
    if cp is not None:
        inverse.setdefault(cp, []).append(b)
for code, cp in pairs.items():
    inverse.setdefault(cp, []).append(code)
overrides = []
for cp in range(0x110000):
    if 0xD800 <= cp <= 0xDFFF:
        continue
    out = from_unicode(cp.to_bytes(4, "big"))
    if out == b"":  # the language tags, which iconv drops
        out = None
    codes = inverse.get(cp, [])
    if out is None:
        if codes:
            sys.exit(f"U+{cp:04X} reads but does not write")
        continue
    code = out[0] if len(out) == 1 else out[0] << 8 | out[1]
    if len(out) > 2:
        sys.exit(f"U+{cp:04X} writes as {out!r}")
    if codes != [code]:
        overrides.append((cp, code))
if any(cp > 0xFFFF for cp, _ in overrides):
    sys.exit("a written character outside the first plane")

# EUC-JP: which JIS X 0208 codes (two bytes of 0xA1 to 0xFE) the C library
# reads, and what each JIS X 0212 code (0x8F, then two such bytes) reads as.
jis0208 = []
jis0212 = []
for first in range(0xA1, 0xFF):
    for second in range(0xA1, 0xFF):
        cp = code_point(euc_to_unicode(bytes([first, second])))
        jis0208.append(cp is not None)
        cp = code_point(euc_to_unicode(bytes([0x8F, first, second])))
        if cp is not None and cp > 0xFFFF:
            sys.exit("a JIS X 0212 character outside the first plane")
        jis0212.append(cp or 0)
for b in range(0xA1, 0xE0):
    if code_point(euc_to_unicode(bytes([0x8E, b]))) != 0xFF61 + b - 0xA1:
        sys.exit(f"EUC-JP 0x8E {b:#x} is not half-width kana")
for b in range(0x80):
    if code_point(euc_to_unicode(bytes([b]))) != b:
        sys.exit(f"EUC-JP {b:#x} is not ASCII")


def rows(values, per_line, width):
    out = []
    for i in range(0, len(values), per_line):
        out.append("    " + " ".join(f"0x{v:0{width}X}," for v in values[i:i + per_line]))
    return "\n".join(out)


pair_table = [pairs.get(lead << 8 | second, 0) for lead in leads for second in range(0x40, 0xFD)]
single_table = [0xFFFF if cp is None else cp for cp in singles]
override_rows = "\n".join(f"    {{0x{cp:04X}, 0x{code:04X}}}," for cp, code in overrides)
bits = []
for i in range(0, len(jis0208), 8):
    bits.append(sum(1 << k for k, ok in enumerate(jis0208[i:i + 8]) if ok))

print(f"""// Written by text/decode/make_code_tables.py from the C library's CP932 and
// EUC-JP; do not edit. See text/decode/code_tables.h.
#include "text/decode/code_tables.h"

namespace kotosagu {{

// clang-format off

// Each single byte's code point, or 0xFFFF where the byte is no character
// alone (the lead bytes among them).
const std::uint16_t cp932_single_table[256] = {{
{rows(single_table, 8, 4)}
}};

// Each double-byte code's code point, or 0 where it is none: row by row of
// the lead bytes 0x81 to 0x9F and 0xE0 to 0xFC, each row the second bytes
// 0x40 to 0xFC.
const std::uint16_t cp932_pair_table[{len(pair_table)}] = {{
{rows(pair_table, 8, 4)}
}};

// The characters whose code page 932 code is not the one code that reads
// as them: where several do, the one that is written, and those that are
// written but never read. In code point order.
const Cp932Override cp932_overrides[{len(overrides)}] = {{
{override_rows}
}};
const std::size_t cp932_override_count = {len(overrides)};

// Bit k of byte i tells whether EUC-JP reads the JIS X 0208 code with index
// 8 * i + k, the index being (first - 0xA1) * 94 + (second - 0xA1).
const std::uint8_t euc_jp_jis0208_bits[{len(bits)}] = {{
{rows(bits, 12, 2)}
}};

// The code point of each JIS X 0212 code, by the same index, or 0 where
// EUC-JP reads none.
const std::uint16_t euc_jp_jis0212_table[{len(jis0212)}] = {{
{rows(jis0212, 8, 4)}
}};

// clang-format on

}}  // namespace kotosagu""")
