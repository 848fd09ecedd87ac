"""UTF-8 through the package: decode(), encode(), the codecs, against
Python's own codecs on texts both read alike."""

import codecs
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
    for label in ("euc-jp", "EUCJP", "x-euc-jp", "cseucpkdfmtjapanese"):
        assert zuv.convert(data, label, label) == JAPANESE.encode("euc_jp"), label
    for label in ("iso-2022-jp", "csISO2022JP"):
        assert zuv.convert(JAPANESE.encode("iso2022_jp"), "UTF-8", label).decode() == JAPANESE
        assert zuv.encode(JAPANESE, label) == JAPANESE.encode("iso2022_jp")
    with pytest.raises(ValueError, match="SHIFT_JIS.*CP932"):
        zuv.decode(data, "shift_jis2004")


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
    ("〜", "Shift_JIS", 0),             # whatwg maps its cell to U+FF5E
]


@pytest.mark.parametrize("text,encoding,start", ENCODE_ERRORS)
def test_strict_encode_error_offsets(text, encoding, start):
    with pytest.raises(UnicodeEncodeError) as e:
        zuv.encode(text, encoding)
    assert (e.value.start, e.value.end, e.value.object) == (start, start + 1, text)
    assert zuv.encode(text, encoding, errors="question") == zuv.encode(
        text[:start] + "?" + text[start + 1:], encoding)
    ncr = zuv.encode(text, encoding, errors="ncr")
    assert ("&#%d;" % ord(text[start])).encode() in ncr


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


SMALL = {
    "sjis": (JAPANESE + KANA).encode("cp932"),
    "euc": (JAPANESE + KANA).encode("euc_jp"),
    "jis": JAPANESE.encode("iso2022_jp"),
    "utf8": ("\ufeff" + JAPANESE + KANA + "😀\n").encode(),
    "nul": JAPANESE.encode("cp932")[:60] + b"\0" + "続き\n".encode("cp932"),
    "bad": JAPANESE.encode("cp932")[:41] + b"\x85\xa0" + "後\n".encode("cp932"),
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


def test_incremental_decoder_strict_and_reset():
    zuv.register()
    data = SMALL["bad"]
    with pytest.raises(UnicodeDecodeError) as whole:
        zuv.decode(data, "SJIS")
    d = codecs.getincrementaldecoder("zuv-shift_jis")()
    with pytest.raises(UnicodeDecodeError) as e:
        d.decode(data[:30])
        d.decode(data[30:], final=True)
    assert (e.value.start, e.value.end) == (whole.value.start - 30, whole.value.end - 30)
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
])
def test_decode_builds_the_str_from_code_units(data, encoding, want):
    got = zuv.decode(data, encoding)
    assert got == want
    assert got.isascii() == want.isascii()
    assert hash(got) == hash(want) and len(got) == len(want)
