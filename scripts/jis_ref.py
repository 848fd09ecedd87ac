#!/usr/bin/env python3
"""Reference conversions of zuv's `jis` profile, from Python's codecs.

    jis_ref.py decode FORM [strict] <in >out   bytes in FORM -> UTF-8
    jis_ref.py encode FORM [strict] <in >out   UTF-8 -> bytes in FORM
    jis_ref.py dump-decode                     every kana byte and every two-
                                               and three-byte sequence, decoded
    jis_ref.py dump-encode                     every scalar value, encoded

FORM is shift_jis, euc-jp or iso-2022-jp.  The profile is the plain JIS X 0208
and JIS X 0212 mapping of the `euc_jp` codec.  Its supplementary plane is
JIS X 0212 in every form: in Shift_JIS the user-defined leads F0-FC carry
JIS X 0212 rows 0x21-0x3A by zuv's arithmetic (row = 2 * lead - 0x1BF, one
more when the trail is 0x9F or above), which no Python codec knows, so this
script adds it.  ISO-2022-JP is `iso2022_jp_1` (ESC $ ( D for JIS X 0212),
with half-width kana as ESC ( I.

Replacement mode gives U+FFFD when decoding and "?" when encoding; strict mode
stops at the first error with exit status 2.  The dump formats are those of
encoding_rs_ref, so that the two profiles compare line by line.
"""

import sys

FORMS = ("shift_jis", "euc-jp", "iso-2022-jp")


def sjis_user_to_euc(lead, trail):
    """EUC-JP bytes of a Shift_JIS user-defined pair, or None."""
    if not (0xF0 <= lead <= 0xFC) or not (0x40 <= trail <= 0xFC) or trail == 0x7F:
        return None
    row = 2 * lead - 0x1BF
    if trail >= 0x9F:
        row += 1
        cell = trail - 0x7E
    else:
        cell = trail - 0x1F if trail < 0x7F else trail - 0x20
    return bytes([0x8F, row | 0x80, cell | 0x80])


def euc_to_sjis_user(b):
    """Shift_JIS bytes of an EUC-JP JIS X 0212 triple in rows 0x21-0x3A, or None."""
    if len(b) != 3 or b[0] != 0x8F:
        return None
    row, cell = b[1] & 0x7F, b[2] & 0x7F
    if row > 0x3A:
        return None
    lead = (row + 0x1BF) // 2
    if row % 2 == 1:
        trail = cell + (0x1F if cell < 0x60 else 0x20)
    else:
        trail = cell + 0x7E
    return bytes([lead, trail])


def _dec(b, codec):
    try:
        return b.decode(codec)
    except UnicodeDecodeError:
        return None


def decode_one(form, b):
    """The one character a complete sequence means, or None."""
    if form == "shift_jis":
        e = sjis_user_to_euc(b[0], b[1]) if len(b) == 2 else None
        s = _dec(e, "euc_jp") if e else _dec(b, "shift_jis")
    elif form == "euc-jp":
        s = _dec(b, "euc_jp")
    else:
        s = _dec(b, "iso2022_jp_ext")
    return s if s is not None and len(s) == 1 else None


def encode_one(form, ch):
    """Bytes of one character in FORM, or None."""
    try:
        e = ch.encode("euc_jp")
    except UnicodeEncodeError:
        e = None
    if form == "euc-jp":
        return e
    if form == "shift_jis":
        try:
            return ch.encode("shift_jis")
        except UnicodeEncodeError:
            return euc_to_sjis_user(e) if e else None
    if 0xFF61 <= ord(ch) <= 0xFF9F:
        return b"\x1b(I" + bytes([ord(ch) - 0xFF61 + 0x21]) + b"\x1b(B"
    try:
        return ch.encode("iso2022_jp_1")
    except UnicodeEncodeError:
        return None


def sequences(b):
    """Shift_JIS input cut into its one- and two-byte sequences."""
    i = 0
    while i < len(b):
        lead = b[i]
        n = 2 if (0x81 <= lead <= 0x9F or 0xE0 <= lead <= 0xFC) and i + 1 < len(b) else 1
        yield b[i:i + n]
        i += n


def fail(msg):
    sys.stderr.write(msg + "\n")
    sys.exit(2)


def decode(form, data, strict):
    if form == "euc-jp":
        try:
            return data.decode("euc_jp", "strict" if strict else "replace")
        except UnicodeDecodeError as e:
            fail(f"malformed at byte {e.start}")
    if form == "iso-2022-jp":
        try:
            return data.decode("iso2022_jp_ext", "strict" if strict else "replace")
        except UnicodeDecodeError as e:
            fail(f"malformed at byte {e.start}")
    out, pos = [], 0
    for seq in sequences(data):
        s = decode_one(form, seq) if len(seq) == 2 else _dec(seq, "shift_jis")
        if s is None:
            if strict:
                fail(f"malformed at byte {pos}")
            s = "\ufffd"
        out.append(s)
        pos += len(seq)
    return "".join(out)


def encode(form, text, strict):
    out, pos, state = bytearray(), 0, b"\x1b(B"
    for ch in text:
        b = encode_one(form, ch)
        if b is None:
            if strict:
                fail(f"unmappable U+{ord(ch):04X} at byte {pos}")
            b = b"?"
        pos += len(ch.encode("utf-8"))
        if form != "iso-2022-jp":
            out += b
            continue
        # One designation per run, not per character.
        if b[:1] == b"\x1b":
            n = 4 if b[1:3] == b"$(" else 3
            esc, b = b[:n], b[n:-3]
        else:
            esc = b"\x1b(B"
        if esc != state:
            out += esc
            state = esc
        out += b
    if state != b"\x1b(B":
        out += b"\x1b(B"
    return bytes(out)


def dump_decode(w):
    def line(form, shown, b):
        c = decode_one(form, b)
        w(f"{form} {shown.hex().upper()} {'-' if c is None else format(ord(c), '04X')}\n")

    for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)):
        for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFD)):
            b = bytes([lead, trail])
            line("shift_jis", b, b)
    for k in range(0xA1, 0xE0):
        line("shift_jis", bytes([k]), bytes([k]))
    for k in range(0xA1, 0xE0):
        line("euc-jp", bytes([0x8E, k]), bytes([0x8E, k]))
    for lead in range(0xA1, 0xFF):
        for trail in range(0xA1, 0xFF):
            b = bytes([lead, trail])
            line("euc-jp", b, b)
    for lead in range(0xA1, 0xFF):
        for trail in range(0xA1, 0xFF):
            b = bytes([0x8F, lead, trail])
            line("euc-jp", b, b)
    for lead in range(0x21, 0x7F):
        for trail in range(0x21, 0x7F):
            b = bytes([lead, trail])
            line("iso-2022-jp", b, b"\x1b$B" + b + b"\x1b(B")


def dump_encode(w):
    scalars = list(range(0, 0xD800)) + list(range(0xE000, 0x110000))
    for start in range(0, len(scalars), 1024):
        block = scalars[start:start + 1024]
        # Most blocks map nothing at all: one encode says so.
        text = "".join(map(chr, block))
        if all(text.encode(c, "replace").replace(b"\x1b(B", b"") == b"?" * len(block)
               for c in ("euc_jp", "shift_jis", "iso2022_jp_ext")):
            continue
        for cp in block:
            ch = chr(cp)
            for form in FORMS:
                b = encode_one(form, ch)
                if b is not None:
                    w(f"{form} {cp:04X} {b.hex().upper()}\n")


def main(argv):
    if len(argv) >= 2 and argv[0] in ("decode", "encode") and argv[1] in FORMS:
        if len(argv) > 3 or (len(argv) == 3 and argv[2] != "strict"):
            sys.exit(64)
        strict = len(argv) == 3
        data = sys.stdin.buffer.read()
        if argv[0] == "decode":
            sys.stdout.buffer.write(decode(argv[1], data, strict).encode("utf-8"))
        else:
            try:
                text = data.decode("utf-8")
            except UnicodeDecodeError as e:
                fail(f"input is not UTF-8 at byte {e.start}")
            sys.stdout.buffer.write(encode(argv[1], text, strict))
        return
    if argv == ["dump-decode"]:
        out = []
        dump_decode(out.append)
        sys.stdout.write("".join(out))
        return
    if argv == ["dump-encode"]:
        out = []
        dump_encode(out.append)
        sys.stdout.write("".join(out))
        return
    sys.stderr.write(__doc__)
    sys.exit(64)


if __name__ == "__main__":
    main(sys.argv[1:])
