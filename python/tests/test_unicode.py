"""UTF-8 through the package: decode(), encode(), the codecs, against
Python's own codecs on texts both read alike."""

import codecs
import io
import pathlib

import pytest

import zuv
from conftest import JAPANESE, KANA, REPO, SAMPLES

DOCS = REPO / "tests" / "corpus" / "docs"

# (corpus folder, zuv name, profile, Python codec): the jis profile reads as
# Python's JIS codecs do, whatwg Shift_JIS as cp932.
READINGS = [
    ("SHIFT_JIS", "Shift_JIS", "whatwg", "cp932"),
    ("SHIFT_JIS", "sjis", "jis", "shift_jis"),
    ("EUC-JP", "EUC-JP", "jis", "euc_jp"),
    ("ISO-2022-JP", "ISO-2022-JP", "jis", "iso2022_jp"),
]


def _docs(folder):
    return sorted((DOCS / folder).glob("*.txt"))


@pytest.mark.parametrize("folder,name,profile,py", READINGS)
def test_corpus_reads_and_writes_as_python(folder, name, profile, py):
    assert _docs(folder), folder
    for path in _docs(folder):
        data = path.read_bytes()
        text = data.decode(py)
        assert zuv.decode(data, name, profile=profile, extended=True) == text, path
        assert zuv.encode(text, name, profile=profile) == text.encode(py), path
        assert zuv.decode(text.encode(), "UTF-8") == text
        assert zuv.convert(data, "UTF-8", name, profile=profile, extended=True) == text.encode()


def test_detected_decode_and_samples():
    text = (SAMPLES / "sample.euc.txt").read_bytes().decode("euc_jp")
    for py in ("euc_jp", "shift_jis", "iso2022_jp", "utf-8"):
        data = text.encode(py)
        assert zuv.decode(data, profile="jis") == text, py
        assert zuv.decode(memoryview(bytearray(data))) == text
    assert zuv.detect(text.encode()) == "UTF-8"
    assert zuv.detect(text.encode(), detect_utf8=False) != "UTF-8"
    assert zuv.detect_code("\ufeffabc".encode()) == zuv.CODE_UTF8


def test_names_and_labels():
    data = JAPANESE.encode("cp932")
    for label in ("shift_jis", "SHIFT-JIS", "sjis", "cp932", "MS932", "windows-31j", "x-sjis",
                  "csShiftJIS", "ms_kanji"):
        assert zuv.decode(data, label) == JAPANESE, label
        assert zuv.convert(JAPANESE.encode(), label, "utf8") == data, label
    for label in ("utf-8", "UTF8", "unicode-1-1-utf-8", "unicode11utf8", "x-unicode20utf8"):
        assert zuv.convert(data, label) == JAPANESE.encode(), label
    euc = JAPANESE.encode("euc_jp")
    for label in ("euc-jp", "EUCJP", "x-euc-jp", "cseucpkdfmtjapanese"):
        assert zuv.convert(euc, label, label) == euc, label
        assert zuv.convert(data, label) == euc, label
    for label in ("iso-2022-jp", "csISO2022JP"):
        assert zuv.convert(JAPANESE.encode("iso2022_jp"), "UTF-8", label).decode() == JAPANESE
        assert zuv.encode(JAPANESE, label) == JAPANESE.encode("iso2022_jp")
    with pytest.raises(ValueError, match="Shift_JIS.*CP932"):
        zuv.decode(data, "shift_jis2004")


# A label names one encoding exactly: (labels, a text, what it reads as).
# The Shift_JIS text has a user-defined character (F0 40, as cp932 reads
# it), which detection takes for no encoding; the EUC-JP text's first line
# is also valid UTF-8, read a byte at a time too; the others are read by
# detection as EUC-JP.
EXACT = [
    (("Shift_JIS", "shift-jis", "csShiftJIS", "MS_Kanji", "x-sjis", "CP932", "MS932",
      "Windows-31J", "SJIS-WIN", "SJIS-open", "IBM-943", "IBM943", "CP943C"),
     b"\x8b\x7b\x92\x6e\xf0\x40\n", "宮地\ue000\n"),
    (("EUC-JP", "eucJP", "x-euc-jp", "csEUCPkdFmtJapanese", "UJIS", "EUC-JP-MS", "EUCJP-MS",
      "eucJP-win", "eucJP-open", "CP51932"),
     b"\xc6\xbf\xcc\xbe\n\xc6\xfc\xcb\xdc\xb8\xec\n", "匿名\n日本語\n"),
    (("ISO-2022-JP", "csISO2022JP", "ISO2022JP", "ISO-2022-JP-1", "CP50220", "CP50221",
      "CP50222"),
     b"\x1b$B$\"\x1b(B\xa4\xa2\n", "あ\ufffd\ufffd\n"),
    (("ISO-2022-JP-JIS8",), b"\x1b$B$\"\x1b(B\xb1\n", "あｱ\n"),
    (("ASCII", "US-ASCII", "ANSI_X3.4-1968"), b"a\x1b\xa4\n", "a\x1b\ufffd\n"),
    (("UTF-8", "UTF8", "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8",
      "x-unicode20utf8"), b"\xa4\xa2\xa4\xa2\n", "\ufffd" * 4 + "\n"),
    # UTF-16: FF and NUL are data; "UTF-16" drops its byte order mark.
    (("UTF-16LE", "UTF16LE"), b"\xff\xfe\x42\x30\xff\x00\n\x00", "\ufeff\u3042\xff\n"),
    (("UTF-16BE", "UTF16BE"), b"\x30\x42\x00\x00\x00\n", "\u3042\0\n"),
    (("UTF-16", "UTF16"), b"\xfe\xff\x30\x42\x00\n", "\u3042\n"),
]


def test_the_labels_are_the_librarys():
    labels = {n.upper() for n, roles in zuv._zuv._names() if not roles & zuv._zuv.NAME_OWN}
    assert labels | {"UTF-8", "UTF8"} == {n.upper() for row in EXACT for n in row[0]}


@pytest.mark.parametrize("labels,data,want", EXACT)
def test_each_label_reads_exactly(labels, data, want):
    zuv.register()
    for label in labels:
        for name in (label, label.lower(), label.upper()):
            assert zuv.decode(data, name, errors="replace") == want, name
            assert zuv.convert(data, "UTF-8", name) == want.encode(), name
            assert data.decode("zuv-" + name, "replace") == want, name
            d = codecs.getincrementaldecoder("zuv-" + name)("replace")
            assert "".join(d.decode(data[i:i + 1]) for i in range(len(data))) \
                + d.decode(b"", final=True) == want, name


# Invalid sequences under an exact name: (bytes, name, start, end, read with
# errors="replace").  A trail that is not ASCII goes with its lead; an ASCII
# one is read again; a stray byte costs one character.
EXACT_ERRORS = [
    (b"abc\xa4", "euc-jp", 3, 4, "abc\ufffd"),                  # a lead at the end
    (b"\xa4\xa2\x80\xa4\xa4", "EUC-JP", 2, 3, "あ\ufffdい"),     # a stray byte
    (b"\xa4\xa2\x8f\xa1\x80x", "eucjp", 2, 5, "あ\ufffdx"),      # JIS X 0212 cut short
    (b"\x81\xfdA", "shift_jis", 0, 2, "\ufffdA"),                # its trail taken
    (b"\x81\nA", "cp932", 0, 1, "\ufffd\nA"),                    # an ASCII trail read again
    (b"\x82\xa0\xa0\x82\xa2", "windows-31j", 2, 3, "あ\ufffdい"),  # a stray byte
    (b"a\x1b$B\xa4\xa2\x1b(B", "iso-2022-jp", 4, 5, "a\ufffd\ufffd"),  # 8-bit in JIS
    (b"\xe3\x81A", "unicode-1-1-utf-8", 0, 2, "\ufffdA"),        # a UTF-8 beginning
]


@pytest.mark.parametrize("data,name,start,end,replaced", EXACT_ERRORS)
def test_exact_names_report_each_invalid_sequence(data, name, start, end, replaced):
    zuv.register()
    for decode in (lambda: zuv.decode(data, name), lambda: data.decode("zuv-" + name)):
        with pytest.raises(UnicodeDecodeError) as e:
            decode()
        assert (e.value.start, e.value.end, e.value.object) == (start, end, data)
    with pytest.raises(zuv.ConversionError) as c:
        zuv.convert(data, "UTF-8", name, errors="strict")
    assert (c.value.start, c.value.end) == (start, end)
    assert str(c.value).startswith("invalid ")
    assert zuv.decode(data, name, errors="replace") == data.decode("zuv-" + name, "replace") \
        == replaced
    # errors="ignore" leaves out what "replace" replaces.
    assert zuv.decode(data, name, errors="ignore") == data.decode("zuv-" + name, "ignore") \
        == replaced.replace("\ufffd", "")
    # The conversion goes on after each one.
    assert zuv.decode(data * 2, name, errors="replace") == replaced * 2


# Only zuv-auto and zuv's own names detect; the labels' codecs read one
# encoding (a UnicodeDecodeError where it is invalid).
@pytest.mark.parametrize("codec,data,want", [
    ("zuv-auto", b"abc\xa4", "abc\uff64"),      # Shift_JIS, the only reading that fits
    ("zuv-euc", b"abc\xa4", "abc\uff64"),       # zuv's EUC reads as AUTO
    ("zuv-sjis", b"abc\xa4", "abc\uff64"),
    ("zuv-euc-jp", b"abc\xa4", UnicodeDecodeError),
    ("zuv-euc-jp-jis", b"abc\xa4", UnicodeDecodeError),
    ("zuv-shift_jis", b"\xc6\xbf\xcc\xbe\n", "\uff86\uff7f\uff8c\uff7e\n"),
    ("zuv-auto", b"\xc6\xbf\xcc\xbe\n", "\u01bf\u033e\n"),  # detected as UTF-8
    ("zuv-utf-8", b"\x82\xa0\n", UnicodeDecodeError),
])
def test_codecs_detect_only_by_zuvs_names(codec, data, want):
    zuv.register()
    if want is UnicodeDecodeError:
        with pytest.raises(UnicodeDecodeError):
            data.decode(codec)
    else:
        assert data.decode(codec) == want


def test_unknown_names_list_the_librarys():
    table = zuv._zuv._names()
    for call, role in ((lambda: zuv.decode(b"", "shift_jis2004"), zuv._zuv.NAME_INPUT),
                       (lambda: zuv.encode("", "JISBX"), zuv._zuv.NAME_OUTPUT)):
        with pytest.raises(ValueError) as e:
            call()
        listed = str(e.value).split("; valid: ")[1].split(" (")[0].split(", ")
        assert listed == [n for n, roles in table if roles & role]
    assert "JIS, JIS8, JISI may add a pair" in str(e.value)


# (bytes, encoding, start, end): the library's first replaced byte, and the
# sequence rejected there (a WHATWG decoder's, an ASCII byte read again).
DECODE_ERRORS = [
    (b"ab\xe3\x81xcd", "UTF-8", 2, 4),           # truncated: its valid beginning
    (b"ab\xed\xa0\x80", "UTF-8", 2, 3),          # a surrogate, byte by byte
    (b"\xf0\x9f\x98", "UTF-8", 0, 3),            # truncated at the end
    (b"ok\xc0\xaf", "UTF-8", 2, 3),              # overlong
    ("日本".encode() + b"\xff", "UTF-8", 6, 7),    # 0xFF, which ends a library text
    ("日本".encode("cp932") + b"\x85\x40", "SJIS", 4, 5),  # unmapped, ASCII trail
    ("日本".encode("cp932") + b"\x85\xa0!", "SJIS", 4, 6),  # unmapped pair
    (b"abc\0" + "日本".encode("cp932") + b"\x85\x40", "SJIS", 8, 9),  # after a NUL
    (b"\x1b$B$\"\n", "ISO-2022-JP", 5, 6),        # a line feed inside a kanji pair
]


@pytest.mark.parametrize("data,encoding,start,end", DECODE_ERRORS)
def test_strict_decode_error_offsets(data, encoding, start, end):
    with pytest.raises(UnicodeDecodeError) as e:
        zuv.decode(data, encoding)
    assert (e.value.start, e.value.end, e.value.object) == (start, end, data)
    if encoding == "UTF-8":
        with pytest.raises(UnicodeDecodeError) as py:
            data.decode("utf-8")
        assert (py.value.start, py.value.end) == (start, end)
    replaced = zuv.decode(data, encoding, errors="replace")
    assert replaced.startswith(zuv.decode(data[:start], encoding) + "\ufffd")
    if b"\0" not in data and b"\xff" not in data:  # where convert()'s text ends
        with pytest.raises(zuv.ConversionError) as c:
            zuv.convert(data, "UTF-8", encoding, errors="strict")
        assert (c.value.start, c.value.end) == (start, end)


ENCODE_ERRORS = [
    ("ab😀c", "SJIS", 2),
    ("日本語\n𠀋x", "EUC-JP", 4),
    ("a\0日本😀", "ISO-2022-JP", 4),   # after a NUL, in a JIS output
    ("¦", "Shift_JIS", 0),             # JIS X 0212 only, which CP932 lacks
]


# Beyond the standard encoders, as Python's codecs write them: both code
# points of the cells where the profiles differ (cp932), JIS X 0212 where
# JIS X 0208 lacks a character (euc_jp, iso2022_jp_1; never iso2022_jp),
# U+00A5 and U+203E after ESC ( J (iso2022_jp).  (text, zuv name, profile,
# Python codec.)
FROM_UNICODE = [
    ("〜～‖∥−－¢￠£￡¬￢\n", "Shift_JIS", "whatwg", "cp932"),
    ("〜～‖∥−－¢￠£￡¬￢\n", "SJIS", "jis", "cp932"),
    ("〜‖−¢£¬¦丂\n", "EUC-JP", "whatwg", "euc_jp"),
    ("a¦丂b\n", "ISO-2022-JP-1", "whatwg", "iso2022_jp_1"),
    ("a¥b‾c日本¥\n", "ISO-2022-JP", "whatwg", "iso2022_jp"),
    ("a¥b‾c日本¥\n", "ISO-2022-JP", "jis", "iso2022_jp"),
]

# Half-width kana by name: ISO-2022-JP (RFC 1468) and CP50220 widen them as
# the WHATWG encoder does (Python's iso2022_jp refuses them; strict_mapping
# too); CP50221 writes them after ESC ( I, CP50222 and JIS with SO and SI.
KANA_BY_NAME = [
    ("ISO-2022-JP", b"a\x1b$B%\"%+!+\x1b(B\n"),
    ("CP50220", b"a\x1b$B%\"%+!+\x1b(B\n"),
    ("CP50221", b"a\x1b(I16^\x1b(B\n"),
    ("CP50222", b"a\x0e16^\x0f\n"),
    ("JIS", b"a\x0e16^\x0f\n"),
]


@pytest.mark.parametrize("name,want", KANA_BY_NAME)
def test_half_width_kana_by_name(name, want):
    assert zuv.encode("aｱｶﾞ\n", name) == want
    assert "aｱｶﾞ\n".encode("zuv-" + name.lower()) == want


def test_rfc_1468_strict_refuses_half_width_kana():
    with pytest.raises(UnicodeEncodeError):
        zuv.encode("aｱ", "ISO-2022-JP", strict_mapping=True)
    with pytest.raises(UnicodeEncodeError):
        "aｱ".encode("iso2022_jp")


@pytest.mark.parametrize("text,name,profile,py", FROM_UNICODE)
def test_encoders_take_what_pythons_codecs_take(text, name, profile, py):
    want = text.encode(py)
    assert zuv.encode(text, name, profile=profile) == want
    assert zuv.convert(text.encode(), name, "UTF-8", profile=profile) == want


@pytest.mark.parametrize("text,name,profile", [
    ("〜", "Shift_JIS", "whatwg"), ("¦", "EUC-JP", "whatwg"), ("～", "SJIS", "jis"),
    ("丂", "ISO-2022-JP", "whatwg"),  # RFC 1468 has no JIS X 0212, strict or not
])
def test_strict_mapping_keeps_the_standard_encoder(text, name, profile):
    with pytest.raises(UnicodeEncodeError):
        zuv.encode(text, name, profile=profile, strict_mapping=True)
    with pytest.raises(zuv.ConversionError):
        zuv.convert(text.encode(), name, "UTF-8", profile=profile, errors="strict",
                    strict_mapping=True)
    if name != "ISO-2022-JP":
        assert zuv.encode(text, name, profile=profile) != b""


@pytest.mark.parametrize("text,encoding,start", ENCODE_ERRORS)
def test_strict_encode_error_offsets(text, encoding, start):
    with pytest.raises(UnicodeEncodeError) as e:
        zuv.encode(text, encoding)
    assert (e.value.start, e.value.end, e.value.object) == (start, start + 1, text)
    assert zuv.encode(text, encoding, errors="question") == zuv.encode(
        text[:start] + "?" + text[start + 1:], encoding)
    ncr = zuv.encode(text, encoding, errors="ncr")
    assert ("&#%d;" % ord(text[start])).encode() in ncr
    assert zuv.encode(text, encoding, errors="ignore") == zuv.encode(
        text[:start] + text[start + 1:], encoding)
    with pytest.raises(zuv.ConversionError) as c:
        zuv.convert(text.replace("\0", "").encode(), encoding, "UTF-8", errors="strict")
    assert "cannot be written in" in str(c.value)


# ASCII as output: every character above U+007F is one it cannot hold, as
# Python's ascii encoder sees it after a decode with "replace".
@pytest.mark.parametrize("data,name", [
    (b"a\x93\xfa\xb1\x81\x20z", "Shift_JIS"),
    ("aé\U0001F600\n".encode(), "UTF-8"),
    ("日z".encode("utf-16-le"), "UTF-16LE"),
])
def test_ascii_output_as_pythons_ascii_encoder(data, name):
    py = {"cp932": "Shift_JIS", "utf-8": "UTF-8", "utf-16-le": "UTF-16LE"}
    text = data.decode(next(k for k, v in py.items() if v == name), "replace")
    for errors, py_errors in (("question", "replace"), ("replace", "replace"),
                              ("ncr", "xmlcharrefreplace"), ("ignore", "ignore")):
        assert zuv.convert(data, "US-ASCII", name, errors=errors) == \
            text.encode("ascii", py_errors), errors
    assert zuv.encode(text, "ascii", errors="ncr") == text.encode("ascii", "xmlcharrefreplace")
    with pytest.raises(zuv.ConversionError) as c:
        zuv.convert(data, "ASCII", name, errors="strict")
    assert "cannot be written in" in str(c.value)


@pytest.mark.parametrize("text,encoding,start,end", [
    ("a\ud800b", "SJIS", 1, 2),
    ("日本\udfff\ud800x", "iso-2022-jp", 2, 4),          # a run of them, as Python's codecs
    ("ok\0\udc80", "UTF-8", 3, 4),
])
def test_lone_surrogates_are_the_targets_errors(text, encoding, start, end):
    with pytest.raises(UnicodeEncodeError) as e:
        zuv.encode(text, encoding)
    assert (e.value.encoding, e.value.start, e.value.end, e.value.object) == (
        encoding, start, end, text)
    assert zuv.encode(text, encoding, errors="question") == zuv.encode(
        text[:start] + "?" * (end - start) + text[end:], encoding)


def test_long_texts_with_errors():
    # Past the size at which calls release the GIL, errors found deep inside.
    good = JAPANESE.encode("cp932") * 200
    for data, start in ((good + b"\x85\xa0", len(good)), (good + b"\0" + good + b"\xff",
                                                          2 * len(good) + 1)):
        with pytest.raises(UnicodeDecodeError) as e:
            zuv.decode(data, "SJIS")
        assert e.value.start == start
    with pytest.raises(zuv.ConversionError) as c:
        zuv.convert(good + b"\x85\xa0", "UTF-8", "SJIS", errors="strict")
    assert (c.value.start, c.value.end) == (len(good), len(good) + 2)
    text = JAPANESE * 200
    with pytest.raises(UnicodeEncodeError) as u:
        zuv.encode(text + "😀", "iso-2022-jp")
    assert u.value.start == len(text)


def test_nul_bytes_are_kept():
    text = "日本\0ｶﾅ\0\0語\n"
    for py in ("cp932", "euc_jp", "utf-8"):
        assert zuv.decode(text.encode(py)) == text, py
        assert zuv.encode(text, py.replace("_", "-")) == text.encode(py)
    assert zuv.encode(text.replace("ｶﾅ", "カナ"), "iso-2022-jp") == \
        text.replace("ｶﾅ", "カナ").encode("iso2022_jp")
    assert zuv.decode(b"a\xffb", "SJIS", errors="replace") == "a\ufffdb"
    # Named exactly, the library itself reads NUL as a character.
    for name, py in (("Shift_JIS", "cp932"), ("EUC-JP", "euc_jp"), ("UTF-8", "utf-8"),
                     ("UTF-16BE", "utf-16-be")):
        assert zuv.convert(text.encode(py), "UTF-16LE", name) == text.encode("utf-16-le"), name


# UTF-16 against Python's codecs (errors="replace"): surrogates, odd
# lengths, a pair cut at the end, byte order marks; every split of the
# incremental decoder.  Python reads a text without a byte order mark in
# the machine's order, zuv little-endian on every machine.
UTF16_BYTES = [
    ("utf-16-le", "a\0\U0001F600ｶ\n".encode("utf-16-le")),
    ("utf-16-be", "日本\U0001F600".encode("utf-16-be")),
    ("utf-16", "\ufeffaあ".encode("utf-16")),
    ("utf-16", "\ufeffaあ".encode("utf-16-be")),
    ("utf-16-le", b"\x00\xd8a\x00"),               # unpaired high surrogate
    ("utf-16-le", b"\x00\xd8\x00\xd8\x00\xdc"),  # two highs, then a pair
    ("utf-16-le", b"a\x00\x00\xdcb\x00"),         # lone low surrogate
    ("utf-16-le", b"a\x00b"),                       # odd length
    ("utf-16-be", b"\x00a\xd8\x3d\xde"),           # a pair cut by the end
    ("utf-16-be", b"\x00a\xd8\x3d"),               # a high surrogate at the end
]


@pytest.mark.parametrize("codec,data", UTF16_BYTES)
def test_utf16_reads_as_pythons_codecs(codec, data):
    zuv.register()
    name = {"utf-16-le": "UTF-16LE", "utf-16-be": "UTF-16BE", "utf-16": "UTF-16"}[codec]
    want = data.decode(codec, "replace")
    assert zuv.decode(data, name, errors="replace") == want
    assert zuv.convert(data, "UTF-8", name, errors="replace") == want.encode()
    for i in range(len(data) + 1):
        d = codecs.getincrementaldecoder("zuv-" + name)("replace")
        assert d.decode(data[:i]) + d.decode(data[i:], final=True) == want, i
    if codec != "utf-16" and "\ufffd" not in want:
        assert zuv.encode(want, name) == data


def test_utf16_writes_as_pythons_codecs():
    text = "a\0¥‾あｶ髙\U0001F600\n"
    for name, py in (("UTF-16LE", "utf-16-le"), ("UTF-16BE", "utf-16-be"), ("UTF-16", "utf-16")):
        assert zuv.encode(text, name) == text.encode(py), name
        assert zuv.convert(text.encode("cp932", "replace"), name, "CP932") == \
            text.encode("cp932", "replace").decode("cp932").encode(py), name
    # A byte order mark tells detection, decode() and the codecs.
    data = text.encode("utf-16")
    assert zuv.detect(data) == "UTF-16LE"
    assert zuv.detect(text.encode("utf-16-be").join([b"\xfe\xff", b""])) == "UTF-16BE"
    assert zuv.decode(data) == text
    assert data.decode("zuv-auto") == text
    enc = codecs.getincrementalencoder("zuv-utf-16")()
    assert enc.encode("") + enc.encode("a") + enc.encode("b", final=True) == "ab".encode("utf-16")


SMALL = {
    "sjis": (JAPANESE + KANA).encode("cp932"),
    "euc": (JAPANESE + KANA).encode("euc_jp"),
    "jis": JAPANESE.encode("iso2022_jp"),
    "utf8": ("\ufeff" + JAPANESE + KANA + "😀\n").encode(),
    "nul": JAPANESE.encode("cp932")[:60] + b"\0" + "続き\n".encode("cp932"),
    "bad": JAPANESE.encode("cp932")[:41] + b"\x85\xa0" + "後\n".encode("cp932"),
    # Calls whose output is all ASCII, between others.
    "ascii": b"plain\nlines\n" + "日本\n".encode("cp932") + b"more\r\nplain\n",
}


@pytest.mark.parametrize("name", list(SMALL))
def test_incremental_decoder_at_every_split(name):
    zuv.register()
    data = SMALL[name]
    want = zuv.decode(data, errors="replace")
    decoder = codecs.getincrementaldecoder("zuv-auto")("replace")
    for i in range(len(data) + 1):
        got = decoder.decode(data[:i]) + decoder.decode(data[i:], final=True)
        assert got == want, i
    assert "".join(codecs.iterdecode([data[i:i + 1] for i in range(len(data))], "zuv-auto",
                                     "replace")) == want


@pytest.mark.parametrize("codec,chunks,want", [
    ("zuv-euc-jp", [b"a\n", b"b\n", b""], ["a\n", "b\n", ""]),
    ("zuv-utf-8", [b"ab", b"c\n", b"\xe6\x97", b"\xa5\n", b"z"], ["", "abc\n", "", "日\n", "z"]),
    # 82 A0 is a line that EUC-JP cannot read, one line behind Shift_JIS:
    # best fit keeps both and holds the line until the end of the text,
    # where the fewest lines missed decide.
    ("zuv-auto", [b"x\n\x82", b"\xa0\n", b"y\n", b""], ["x\n", "", "", "あ\ny\n"]),
    # A second such line puts EUC-JP two behind: Shift_JIS decides, and the
    # held line comes out with it.
    ("zuv-auto", [b"x\n\x82", b"\xa0\n", b"\x82\xa0\n", b"y\n", b""],
     ["x\n", "", "あ\nあ\n", "y\n", ""]),
    ("zuv-shift_jis", [b"a\0b\n", b"c\n"], ["a\0b\n", "c\n"]),
])
def test_incremental_decoder_gives_each_character_once(codec, chunks, want):
    zuv.register()
    d = codecs.getincrementaldecoder(codec)()
    got = [d.decode(c, final=i == len(chunks) - 1) for i, c in enumerate(chunks)]
    assert got == want


# Texts with an error, their encoding, and whether the lines before the
# error stay undecided (held); decode() of the whole finds the error.
STRICT_ERRORS = [
    (SMALL["bad"], "zuv-shift_jis", False),
    # Each line has a byte pair EUC-JP cannot read (96 7B), and the second
    # an invalid Shift_JIS sequence too: EUC-JP stays within one line of
    # Shift_JIS to the end, so every line is held until then.
    (SMALL["bad"], "zuv-auto", True),
    ("日本\nab".encode() + b"\xe3\x81", "zuv-utf-8", False),   # found at the end only
    (b"ab\n" + "日".encode("cp932")[:1], "zuv-sjis", False),  # a lead byte at the end
    (b"\xe0\xa1\n" * 3 + b"\x85\xa0x\n", "zuv-auto", True),  # EUC-JP or Shift_JIS
    ("日本\0".encode("cp932") + b"a\n\x85\xa0\n", "zuv-auto", False),  # after a NUL
    ("日本\nab".encode("euc_jp") + b"\xff", "zuv-euc-jp", False),
    (b"ok\n" * 3 + b"\x81\xfdA\n", "zuv-cp932", False),  # a pair rejected whole
]


@pytest.mark.parametrize("data,codec,undecided", STRICT_ERRORS)
def test_incremental_errors_on_the_held_bytes(data, codec, undecided):
    # The error is reported on the bytes held and the chunk of the call that
    # found it, at the place decode() of the whole text gives.  The bytes
    # held: the line begun (after a line feed or a NUL), or every line still
    # undecided.
    zuv.register()
    with pytest.raises(UnicodeDecodeError) as whole:
        data.decode(codec)
    for i in range(len(data) + 1):
        d = codecs.getincrementaldecoder(codec)()
        second = False
        with pytest.raises(UnicodeDecodeError) as e:
            d.decode(data[:i])
            second = True
            d.decode(data[i:], final=True)
        fed = data if second else data[:i]
        held_at = len(fed) - len(e.value.object)
        assert fed[held_at:] == e.value.object, i
        begun = max(data.rfind(b"\n", 0, i), data.rfind(b"\0", 0, i)) + 1
        assert held_at == (begun if second and not undecided else 0), i
        assert (held_at + e.value.start, held_at + e.value.end) == (
            whole.value.start, whole.value.end), i
        assert e.value.encoding == whole.value.encoding
        assert d.getstate() == (b"", 0)   # reset: the next text starts afresh
        assert d.decode(b"ok\n", final=True) == "ok\n"


@pytest.mark.parametrize("codec,data", [
    ("zuv-utf-8", b"first\n" + "日本語".encode() * 100000 + b"\xff tail\n"),   # given out as it comes
    ("zuv-sjis", b"first\n" + "日本語".encode("cp932") * 100000 + b"\x85\xa0\n"),
])
def test_incremental_error_after_a_long_line(codec, data):
    zuv.register()
    with pytest.raises(UnicodeDecodeError) as whole:
        data.decode(codec)
    d = codecs.getincrementaldecoder(codec)()
    with pytest.raises(UnicodeDecodeError) as e:
        for k in range(0, len(data), 8192):
            fed = data[:k + 8192]
            d.decode(data[k:k + 8192])
    at = len(fed) - len(e.value.object)
    assert fed[at:] == e.value.object
    assert (at + e.value.start, at + e.value.end) == (whole.value.start, whole.value.end)


def test_error_at_the_end_as_pythons_decoder():
    zuv.register()
    for data in (b"\xe3\x81", b"abc\xf0\x9f\x98"):
        errors = []
        for codec in ("utf-8", "zuv-utf-8"):
            d = codecs.getincrementaldecoder(codec)()
            with pytest.raises(UnicodeDecodeError) as e:
                d.decode(data)
                d.decode(b"", final=True)
            errors.append((e.value.object, e.value.start, e.value.end))
        assert errors[1] == (data, len(data.rstrip(b"\x80\x81\x9f\x98\xe3\xf0")), len(data))
        assert errors[0][1:] == (0, len(errors[0][0]))   # Python holds only the sequence


def test_incremental_decoder_strict_and_reset():
    zuv.register()
    data = SMALL["bad"]
    with pytest.raises(UnicodeDecodeError) as whole:
        zuv.decode(data, "SJIS")
    d = codecs.getincrementaldecoder("zuv-shift_jis")()
    with pytest.raises(UnicodeDecodeError) as e:
        d.decode(data[:30])
        d.decode(data[30:], final=True)
    # Reported on the bytes held (the line begun in the first chunk) and the
    # chunk, as Python's decoders report it.
    held = data.index(b"\n") + 1
    assert e.value.object == data[held:]
    assert (e.value.start, e.value.end) == (whole.value.start - held, whole.value.end - held)
    d.reset()
    assert d.getstate() == (b"", 0)
    assert d.decode(SMALL["sjis"], final=True) == JAPANESE + KANA


def test_codec_names():
    zuv.register()
    text = JAPANESE
    sjis = text.encode("cp932")
    assert sjis.decode("zuv-shift_jis") == sjis.decode("zuv-sjis") == sjis.decode("zuv-CP932") \
        == text
    assert text.encode("zuv-euc-jp-jis") == text.encode("euc_jp")
    assert text.encode("zuv-iso-2022-jp") == text.encode("zuv-jis") == text.encode("iso2022_jp")
    assert text.encode("zuv-jisbj").decode("zuv-jis") == text
    assert text.encode("zuv-utf-8") == text.encode()
    assert "〜".encode("zuv-shift_jis-jis") == "〜".encode("shift_jis")
    assert "~".encode("zuv-sjis", "xmlcharrefreplace") == b"~"
    assert "😀".encode("zuv-sjis", "xmlcharrefreplace") == b"&#128512;"
    with pytest.raises(LookupError):
        codecs.lookup("zuv-shift_jis-cp")
    with pytest.raises(ValueError):
        "x".encode("zuv-auto")


def test_open_text_files(tmp_path):
    zuv.register()
    text = (SAMPLES / "sample.euc.txt").read_bytes().decode("euc_jp") * 300
    for py in ("utf-8", "cp932"):
        path = tmp_path / py
        path.write_bytes(text.encode(py))
        with open(path, encoding="zuv-auto", newline="") as f:
            assert f.read() == text, py
        with open(path, encoding="zuv-auto", newline="") as f:
            assert "".join(f) == text
            f.seek(0)
            assert f.readline() == text.splitlines(True)[0]
    with open(tmp_path / "out", "w", encoding="zuv-shift_jis", newline="") as f:
        f.write(text[:5000])
        f.write(text[5000:])
    assert (tmp_path / "out").read_bytes() == text.encode("cp932")


READERS = [(SMALL[name], "zuv-auto") for name in ("sjis", "euc", "jis", "utf8", "nul",
                                                     "ascii")] + [
    ((JAPANESE + KANA).encode("cp932"), "zuv-shift_jis-jis"),
    (JAPANESE.encode("iso2022_jp"), "zuv-iso-2022-jp"),
]


@pytest.mark.parametrize("data,codec", READERS)
def test_stream_readers(data, codec):
    zuv.register()
    want = zuv.decode(data, errors="replace") if codec == "zuv-auto" else data.decode(codec)
    reader = codecs.getreader(codec)
    for size in (1, 2, 3, 7, 64, -1):
        r = reader(io.BytesIO(data))
        parts = iter(lambda: r.read(size), "")
        assert "".join(parts) == want, size
        r = reader(io.BytesIO(data))
        assert r.read(size, chars=5) == want[:5]
        assert r.read() == want[5:]
    assert list(reader(io.BytesIO(data))) == want.splitlines(True)
    assert reader(io.BytesIO(data)).readlines(keepends=False) == want.splitlines()
    r = reader(io.BytesIO(data))
    assert r.readline() == want.splitlines(True)[0]
    r.seek(0)
    assert r.read() == want


@pytest.mark.parametrize("codec,py", [
    ("zuv-shift_jis", "cp932"), ("zuv-euc-jp-jis", "euc_jp"), ("zuv-iso-2022-jp", "iso2022_jp"),
    ("zuv-utf-8", "utf-8"),
])
def test_stream_writers_and_codecs_open(tmp_path, codec, py):
    zuv.register()
    text = JAPANESE * 3
    out = io.BytesIO()
    w = codecs.getwriter(codec)(out)
    w.write(text)
    w.writelines([JAPANESE, "😀"]) if codec == "zuv-utf-8" else w.writelines([JAPANESE])
    tail = JAPANESE + ("😀" if codec == "zuv-utf-8" else "")
    assert out.getvalue() == text.encode(py) + tail.encode(py)
    w = codecs.getwriter(codec)(io.BytesIO(), "xmlcharrefreplace")
    w.write("a😀" if codec != "zuv-utf-8" else "a")
    assert w.stream.getvalue() in (b"a&#128512;", b"a")
    path = tmp_path / "t"
    with codecs.open(path, "w", codec) as f:
        f.write(text)
    assert path.read_bytes() == text.encode(py)
    with codecs.open(path, "r", codec) as f:
        assert f.readline() == text.splitlines(True)[0]
        assert f.read() == "".join(text.splitlines(True)[1:])
    with codecs.open(path, "r", codec) as f:
        assert list(f) == text.splitlines(True)


def test_stream_reader_errors():
    zuv.register()
    # readline() gives the lines before an error, as Python's readers do.
    for data, good in ((SMALL["bad"], JAPANESE.splitlines(True)[:1]),
                       (b"ok\r\n\x82\xa0\n\x85\xa0\n", ["ok\r\n", "あ\n"]),
                       (b"\x85\xa0\n", [])):
        r = codecs.getreader("zuv-shift_jis")(io.BytesIO(data))
        assert [r.readline() for _ in good] == good
        with pytest.raises(UnicodeDecodeError):
            r.readline()
        with pytest.raises(UnicodeDecodeError):
            codecs.getreader("zuv-shift_jis")(io.BytesIO(data)).read()
    assert codecs.getreader("zuv-shift_jis")(io.BytesIO(SMALL["bad"]), "replace").read() == \
        zuv.decode(SMALL["bad"], "SJIS", errors="replace")
    with pytest.raises(ValueError):
        codecs.getwriter("zuv-auto")(io.BytesIO()).write("x")


def test_text_file_lines_once(tmp_path):
    # A text file of ASCII lines read line by line.
    zuv.register()
    text = "".join("line %d\n" % i for i in range(2001)) + "日本\n" + "end\n" * 10
    path = tmp_path / "t"
    path.write_bytes(text.encode("euc_jp"))
    for codec in ("zuv-euc-jp", "zuv-auto", "zuv-euc-jp-jis"):
        with open(path, encoding=codec) as f:
            assert list(f) == text.splitlines(True), codec


@pytest.mark.parametrize("data, encoding, want", [
    ("日本😀a\0ｶﾅ\n".encode(), "UTF-8", "日本😀a\0ｶﾅ\n"),           # a pair past U+FFFF
    ("\ufeff😀\n日本".encode(), "AUTO", "😀\n日本"),                  # UTF-8 found, BOM dropped
    ("日本\0本ｶ".encode("cp932"), "AUTO", "日本\0本ｶ"),              # pieces between NULs
    (b"plain\0", "SJIS", "plain\0"),                                  # ASCII only: a narrow str
    # Without NUL the units go into the str itself, which must still be the
    # narrowest kind that holds them.
    ("日本😀ｶﾅ".encode(), "UTF-8", "日本😀ｶﾅ"),                       # a pair: the other path
    ("§plain".encode("cp932"), "SJIS", "§plain"),                     # U+00A7: one byte a unit
    ("Grüße".encode(), "UTF-8", "Grüße"),
    (b"plain", "SJIS", "plain"),
    (("日本語ｶﾅ\n" * 20000).encode("cp932"), "AUTO", "日本語ｶﾅ\n" * 20000),
    # Long enough for the width's blocks of units: none past U+00FF, or the
    # first one late.
    (b"plain " * 40, "SJIS", "plain " * 40),
    (("§" + "plain " * 40 + "±").encode("cp932"), "SJIS", "§" + "plain " * 40 + "±"),
    (("plain " * 40 + "日本").encode("cp932"), "AUTO", "plain " * 40 + "日本"),
])
def test_decode_builds_the_str_from_code_units(data, encoding, want):
    got = zuv.decode(data, encoding)
    assert got == want
    assert got.isascii() == want.isascii()
    assert hash(got) == hash(want) and len(got) == len(want)
