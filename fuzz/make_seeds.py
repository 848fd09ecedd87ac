#!/usr/bin/env python3
"""Writes the seed corpora fuzz/seeds/<target>/ from a few documents of the
Japanese text corpus and from hand-made texts for the corners of the format
(every escape sequence, SO/SI, SS2/SS3, lines longer than 2047 bytes,
ambiguous text past the 8192-byte hold buffer).

    python3 fuzz/make_seeds.py [corpus-dir]

Each seed is the parameter bytes a target reads first (see fuzz_input.h and
the targets) followed by the text.  Rerun after changing those layouts."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, '..', '..', 'shared', 'corpus')

# Must match fuzz::NAMES.
NAMES = ["AUTO", "EUC", "SJIS", "DEC", "JIS", "JIS8", "JISI", "auto",
         "euc", "sjis", "Dec", "jis", "Jis8", "jisi", "JISBB", "JISBJ",
         "JISBH", "JIS@B", "JIS@J", "JIS@H", "JIS+B", "JIS+J", "JIS+H", "jis@j",
         "JIS8@B", "JIS8BJ", "JIS8+H", "jis8@h", "JISIBH", "JISIHJ", "JISI@J", "JISI+B",
         "JISXY", "JISB", "JIS@", "JIS8X", "JISI+", "JIS88", "JISII", "JIS8I",
         "JISBBX", "", "UTF-8", "EUCX", "SJISX", "DECX", "JI", "J", "Shift_JIS", "EUC-JP",
         "ISO-2022-JP", "cp932", "eucjp", "csISO2022JP", "UTF-16LE", "UTF-16BE", "UTF-16",
         "utf16le"]
OUTPUTS = ["EUC", "SJIS", "DEC", "JIS", "JIS8", "JISI", "JISBB", "JIS@H", "JIS+J", "JIS8@B",
           "JISIBH", "jis@j"]

# (folder, document, input name, extended)
DOCS = [
    ("EUC-JP", "mail-009", "AUTO", 0),
    ("EUC-JP", "hwkanamail-006", "AUTO", 0),
    ("EUC-JP", "hwkanashort-003", "AUTO", 0),
    ("EUC-JP", "x0212denselines-001", "AUTO", 1),
    ("EUC-JP", "x0212zhtwman-015", "AUTO", 1),
    ("EUC-JP", "html-014", "AUTO", 0),
    ("SHIFT_JIS", "mail-009", "AUTO", 0),
    ("SHIFT_JIS", "hwkanaprose-031", "SJIS", 0),
    ("SHIFT_JIS", "hwkanashort-002", "AUTO", 0),
    ("SHIFT_JIS-UDC", "x0212dictionary-014", "SJIS", 1),
    ("DEC", "x0212dictionary-023", "DEC", 1),
    ("DEC", "x0212denselines-001", "AUTO", 1),
    ("ISO-2022-JP", "mail-009", "AUTO", 0),
    ("ISO-2022-JP", "shortman-004", "JIS", 0),
    ("ISO-2022-JP-1", "x0212dictionary-014", "JIS", 1),
    ("JIS7-SOSI", "hwkanamail-006", "AUTO", 0),
    ("JIS-ESCI", "hwkanadictionary-002", "JISI", 0),
    ("JIS8", "hwkanaprose-031", "JIS8", 0),
]


def h(s):
    return bytes.fromhex(s)


ESC = b"\x1b"
HANDMADE = {
    "esc-all": (ESC + b"$B0!" + ESC + b"(B a " + ESC + b"$@0!" + ESC + b"(J b " + ESC + b"&@" + ESC
                + b"$B0!" + ESC + b"(H c " + ESC + b"(I12" + ESC + b"(B d " + ESC + b"$(D0!"
                + ESC + b"(B\n"),
    "esc-unknown": ESC + b"$A0!" + ESC + b"(Q ab " + ESC + b"\n" + ESC + b"$\n" + ESC + b"&@" + ESC
                   + b"$\n" + b"tail" + ESC,
    "esc-after-lead": h("b0") + ESC + b"$B0!" + ESC + b"(B" + h("88") + ESC + b"(I1\n",
    "so-si": h("0e 31 32 0f 0a 0e 1b 28 42 33 0f 0a 0f 0e") + ESC + b"$B0!" + h("0e 31 0f 0a"),
    "so-kanji": ESC + b"$B0!" + h("0e 31 0f 0e 31") + ESC + b"$B0!\n",
    "ss2-ss3": h("8e b1 8e de 0a 8f b0 a1 0a 8e e0 0a 8f a1 0a 8e 0a 8f a1 a1"),
    "kana-marks": h("8e b6 8e de 8e ca 8e df 8e ca 8e de 8e b3 8e de 8e de 0a 8e b1"),
    "sjis": h("88 9f 0a 81 40 e0 40 0a f0 40 fc fc 0a a0 40 88 0a b1 88 9f 0a 88 7f 88"),
    "dec": h("b0 21 b0 a1 0a 8e b1 80 41 0a a1 41 0a"),
    "c1-strays": h("80 0a 8e 8e 0a 8f 0a a0 fd fe 0a 7f 0a"),
    "terminators": b"abc" + h("ff b0 a1 0a") + b"x" + h("00 b0 a1"),
    "jis8-kana": h("b1 b2") + ESC + b"$B0!" + ESC + b"(B" + h("b3 0a"),
    "crlf": h("b0 a1 0d 0a 88 9f 0d 0a"),
    # Long lines: 2046 + LF, 2047 + LF, a kanji across offset 2047.
    "long-lines": (h("b0 a1") * 1023 + b"\n" + b"a" * 2047 + b"\n" + b"a" + h("b0 a1") * 1600
                   + b"\n" + ESC + b"$B" + b"0!" * 1500 + ESC + b"(B\n"),
    # Lines that fit EUC and Shift_JIS alike, past the hold buffer, then a
    # line that rules EUC out.
    "ambiguous-sjis": h("b0 a1 b0 a2 c4 c5 0a") * 1300 + h("88 9f 0a"),
    # The same, decided for EUC by a line Shift_JIS cannot read.
    "ambiguous-euc": h("b0 a1 b0 a2 0a") * 1700 + h("f4 a1 0a b1 b2 0a"),
}


# Texts for the names that read NUL and 0xFF as data: UTF-16 (a byte order
# mark, surrogate pairs, an unpaired one, a pair and a unit cut by the end)
# and labels; AUTO on a UTF-16 byte order mark.
UTF16 = "a\0\u3042\uff71\U0001F600\n\u9ad9"
NAMED = [
    ("utf16-mark", "\ufeff".encode("utf-16-be") + UTF16.encode("utf-16-be"), "UTF-16", 0),
    ("utf16le-surrogates", UTF16.encode("utf-16-le") + h("00 d8 61 00 00 dc 3d d8 00"),
     "UTF-16LE", 1),
    ("utf16be-cut", UTF16.encode("utf-16-be") + h("d8 3d de"), "UTF-16BE", 0),
    ("auto-utf16-mark", h("ff fe") + UTF16.encode("utf-16-le"), "AUTO", 0),
    ("shift_jis-nul", h("61 00 82 a0 ff 0a 00"), "Shift_JIS", 0),
    ("iso-2022-jp-nul", ESC + b"$B$\"" + h("00") + ESC + b"(B" + h("00 0a"), "ISO-2022-JP", 0),
]


def corpus_texts():
    for folder, doc, in_name, ext in DOCS:
        path = os.path.join(CORPUS, "docs", folder, doc + ".txt")
        with open(path, "rb") as f:
            data = f.read()
        if len(data) > 1500:
            cut = data.rfind(b"\n", 0, 1500)
            data = data[:cut + 1 if cut > 0 else 1500]
        yield f"{folder}-{doc}", data, in_name, ext


def texts():
    yield from corpus_texts()
    for i, (name, data) in enumerate(HANDMADE.items()):
        yield name, data, "AUTO", i % 2
    yield from NAMED


def name_index(name):
    return NAMES.index(name)


def main():
    seeds = {t: {} for t in ("fuzz_filter", "fuzz_check", "fuzz_convert", "fuzz_stream")}
    for i, (name, data, in_name, ext) in enumerate(texts()):
        out = OUTPUTS[i % len(OUTPUTS)]
        sub = i % 3 == 2
        conv = bytes([name_index(in_name), name_index(out), ext, 0, int(sub)])
        seeds["fuzz_filter"][name] = conv + data
        seeds["fuzz_check"][name] = bytes([ext, 0xFF, 0xFF]) + data
        # Output sizes: too small by a little, exact, larger.
        seeds["fuzz_convert"][name] = conv + bytes([0, i % 3, 0, 1 + i % 7]) + data
        # Block sizes: bytes, small blocks, and blocks across the hold buffer's size.
        blocks = [bytes([1, 7, 64, 3]), bytes([200, 230, 1, 0]), bytes([255, 13, 220, 2])][i % 3]
        # Stream settings: fed again where it asks (bit 0), a small output room (bit 1).
        seeds["fuzz_stream"][name] = conv + blocks + bytes([i % 4]) + data
    for target, files in seeds.items():
        d = os.path.join(HERE, "seeds", target)
        os.makedirs(d, exist_ok=True)
        for old in os.listdir(d):
            os.remove(os.path.join(d, old))
        for name, data in files.items():
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
