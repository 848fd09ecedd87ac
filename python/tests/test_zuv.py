import array
import mmap
import os
import stat
import threading

import pytest

import zuv
from conftest import TEXTS, corpus_files, long_line_text, sample_files

# Every output and input form, with options.  JIS outputs always name their
# sequences: the choice stays in force, separately in the extension and in
# the reference library.
CASES = [
    ("SJIS", "AUTO", {}),
    ("EUC", "AUTO", {}),
    ("DEC", "AUTO", {"extended": True}),
    ("JISBB", "AUTO", {}),
    ("JIS@J", "EUC", {"substitute": True}),
    ("JIS8+H", "AUTO", {}),
    ("JISIBJ", "SJIS", {}),
    ("sjis", "jis", {}),
    ("EUC", "JIS8", {}),
    ("SJIS", "JISI", {"no_kana": True}),
    ("EUC", "DEC", {"extended": True}),
    ("SJIS", "AUTO", {"extended": True, "no_kana": True, "substitute": True}),
    ("EUC", "SJIS", {"substitute": True}),
]

STANDARD = {
    zuv.CODE_ASCII: "ASCII", zuv.CODE_JIS: "ISO-2022-JP", zuv.CODE_EUC: "EUC-JP",
    zuv.CODE_DEC: "DEC", zuv.CODE_SJIS: "SHIFT_JIS", zuv.CODE_JIS8: "ISO-2022-JP-JIS8",
    zuv.CODE_UNKNOWN: "UNKNOWN", zuv.CODE_UTF8: "UTF-8",
}


@pytest.mark.parametrize("to,frm,opts", CASES)
def test_convert_is_the_librarys(lib, to, frm, opts):
    for name, data in TEXTS.items():
        want = lib.convert(data, to, frm, **opts)
        assert zuv.convert_result(data, to, frm, **opts) == want, name
        assert zuv.convert(data, to, frm, **opts) == want[0], name


def test_output_larger_than_the_first_guess(lib):
    # Shift_JIS kana to 7-bit JIS with a long sequence pair: far more bytes
    # out than in, so the first buffer is too small.
    data = "ｱ漢ｲ字".encode("shift_jis") * 5000
    want = lib.convert(data, "JIS+H", "SJIS")
    assert len(want[0]) > 2 * len(data)
    assert zuv.convert_result(data, "JIS+H", "SJIS") == want


def test_outputs_of_many_megabytes(lib):
    # Outputs from 8 MiB on take huge pages where the kernel gives them:
    # the first buffer, the one a second pass grows to, and a str.
    kanji = "漢字かな混じり文、ｶﾀｶﾅ。\n".encode("shift_jis") * 400000
    assert zuv.convert(kanji, "EUC", "SJIS") == lib.convert(kanji, "EUC", "SJIS")[0]
    data = "ｱ漢ｲ字".encode("shift_jis") * 500000
    want = lib.convert(data, "JIS+H", "SJIS")
    assert len(want[0]) > 8 << 20
    assert zuv.convert_result(data, "JIS+H", "SJIS") == want
    assert zuv.decode(kanji, "SJIS") == kanji.decode("cp932")


def test_detect_is_the_librarys(lib):
    for name, data in TEXTS.items():
        for extended in (False, True):
            code = lib.detect(data, extended)
            assert zuv.detect_code(data, extended=extended) == code, name
            assert zuv.detect(data, extended=extended) == STANDARD[code], name


def test_files_are_the_librarys(lib):
    files = sample_files() + corpus_files()
    assert sample_files(), "samples/ has no text"
    for path in files:
        data = path.read_bytes()
        for extended in (False, True):
            assert zuv.detect_code(data, extended=extended) == lib.detect(data, extended), path
        for to in ("SJIS", "EUC", "JISBB"):
            assert zuv.convert_result(data, to) == lib.convert(data, to), (path, to)


@pytest.mark.skipif(not corpus_files(), reason="no corpus")
def test_corpus_converts_as_in_memory(tmp_path):
    for path in corpus_files()[::7]:
        r = zuv.convert_file(path, tmp_path / "out", "SJIS", chunk=4096)
        assert (tmp_path / "out").read_bytes() == zuv.convert(path.read_bytes(), "SJIS"), path
        assert zuv.detect_file(path, chunk=1000).code == zuv.detect_code(path.read_bytes())


def test_names():
    for code, standard in STANDARD.items():
        assert zuv.standard_name(code) == standard
        assert getattr(zuv, "CODE_" + zuv.code_name(code)) == code
    assert [zuv.code_name(c) for c in sorted(STANDARD)] == [
        "ASCII", "JIS", "EUC", "DEC", "SJIS", "JIS8", "UNKNOWN", "UTF8"]
    assert zuv.detect(TEXTS["sjis"]) == "SHIFT_JIS"
    assert zuv.detect(TEXTS["jis8"]) == "ISO-2022-JP-JIS8"


def splits(data):
    for i in range(len(data) + 1):
        yield [data[:i], data[i:]]
    yield [data[i:i + 1] for i in range(len(data))]
    yield [data[i:i + 7] for i in range(0, len(data), 7)]


@pytest.mark.parametrize("to,frm,opts", [c for c in CASES if c[0] in ("SJIS", "EUC", "JISBB")]
                         + [("JIS8@J", "AUTO", {})])
def test_converter_at_every_split(to, frm, opts):
    for name in ("euc-kana", "sjis", "jis-esci", "jis8", "nul-inside", "random-lines", "ascii"):
        data = TEXTS[name][:400]
        want, code = zuv.convert_result(data, to, frm, **opts)
        for chunks in splits(data):
            c = zuv.Converter(to, frm, **opts)
            got = b"".join(c.feed(x) for x in chunks)
            assert c.result is None
            got += c.finish()
            assert (got, c.result) == (want, code), (name, [len(x) for x in chunks])


def test_converter_long_lines_and_big_chunks():
    data = long_line_text()
    for to in ("SJIS", "EUC", "JISBB"):
        want = zuv.convert_result(data, to)
        for size in (1 << 20, 70000, 5000):
            c = zuv.Converter(to)
            got = b"".join(c.feed(data[i:i + size]) for i in range(0, len(data), size))
            assert (got + c.finish(), c.result) == want, (to, size)


def test_converter_after_finish():
    c = zuv.Converter("SJIS")
    assert c.feed(TEXTS["euc"]) + c.finish() == zuv.convert(TEXTS["euc"], "SJIS")
    assert c.finish() == b"" and c.result == zuv.CODE_EUC
    with pytest.raises(ValueError):
        c.feed(b"more")
    c = zuv.Converter("EUC")
    c.feed(b"abc\0def")
    c.finish()
    info = c.info()
    assert info["ended"] and info["end_at"] == 3


@pytest.mark.parametrize("name", ["sjis", "long"])
def test_buffer_types(tmp_path, name):
    data = long_line_text() if name == "long" else TEXTS["sjis"]
    path = tmp_path / "t"
    path.write_bytes(data)
    want = zuv.convert_result(data, "EUC")
    padded = bytearray(b"xx" + data + b"yy")
    with open(path, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as m:
        for buf in (bytearray(data), memoryview(data), memoryview(padded)[2:-2],
                    array.array("B", data), m):
            assert zuv.convert_result(buf, "EUC") == want, type(buf)
            assert zuv.detect_code(buf) == zuv.detect_code(data)
            c = zuv.Converter("EUC")
            assert c.feed(buf) + c.finish() == want[0]
    with pytest.raises(TypeError):
        zuv.convert("text", "EUC")
    with pytest.raises(BufferError):
        zuv.convert(memoryview(data)[::2], "EUC")
    with pytest.raises(TypeError):
        zuv.detect(None)


@pytest.mark.parametrize("call", [
    lambda: zuv.convert(b"x", "UTF-16"),
    lambda: zuv.convert(b"x", "SHIFT_JISX0213"),
    lambda: zuv.convert(b"x", "AUTO"),
    lambda: zuv.convert(b"x", ""),
    lambda: zuv.convert(b"x", "SJIS\0"),
    lambda: zuv.convert(b"x", "JISbb"),
    lambda: zuv.convert(b"x", "JISB"),
    lambda: zuv.convert(b"x", "JIS8X"),
    lambda: zuv.convert(b"x", "JISBBB"),
    lambda: zuv.convert(b"x", "EUC", "JISBB"),
    lambda: zuv.convert(b"x", "EUC", "ASCII"),
    lambda: zuv.convert(b"x", "EUC", "EUC_JP"),
    lambda: zuv.convert(b"x", "EUC", profile="cp932"),
    lambda: zuv.convert(b"x", "EUC", errors="ignore"),
    lambda: zuv.convert(b"x", "EUC", detect_utf8=2),
    lambda: zuv.decode(b"x", errors="ncr"),
    lambda: zuv.encode("x", "AUTO"),
    lambda: zuv.encode("x", "SJIS", errors="geta"),
    lambda: zuv.convert(b"x", "EUC", extended=2),
    lambda: zuv.convert_result(b"x", "EUC", no_kana=-1),
    lambda: zuv.detect(b"x", extended=5),
    lambda: zuv.Converter("UTF16"),
    lambda: zuv.Converter("EUC", substitute=3),
    lambda: zuv.code_name(3),
    lambda: zuv.standard_name(-1),
    lambda: zuv.convert_file(__file__, "/nonexistent-dir/out", "UTF-16"),
])
def test_unknown_values(call):
    with pytest.raises(ValueError):
        call()


def test_names_are_case_blind_but_sequences_are_not(lib):
    data = TEXTS["sjis"]
    assert zuv.convert(data, "jis8@j".upper()) == lib.convert(data, "JIS8@J")[0]
    assert zuv.convert(data, "jisi+H") == lib.convert(data, "JISI+H")[0]
    assert zuv.convert(data, "euc", "Sjis") == lib.convert(data, "EUC", "SJIS")[0]
    with pytest.raises(TypeError):
        zuv.convert(data, b"EUC")
    with pytest.raises(TypeError):
        zuv.convert(data, "EUC", extended="yes")


def test_threads_give_the_same_bytes():
    data = (TEXTS["sjis-kana"] * 2000)[:1 << 20]
    small = TEXTS["euc-kana"]
    want, want_small = zuv.convert(data, "EUC"), zuv.convert(small, "SJIS")
    failures = []

    def work():
        for _ in range(10):
            if zuv.convert(data, "EUC") != want or zuv.convert(small, "SJIS") != want_small:
                failures.append(1)
            c = zuv.Converter("EUC")
            if c.feed(data[:300000]) + c.feed(data[300000:]) + c.finish() != want:
                failures.append(2)

    threads = [threading.Thread(target=work) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []


# ---------------------------------------------------------------- files


FILE_TEXTS = dict(TEXTS, long=long_line_text(),
                  # undecided up to its end, in a line too long to hold: read
                  # again when the text ends
                  long_tail=b"ascii\n" + b"\xe0\xa1" * 50000,
                  long_nul=b"\xe0\xa1" * 50000 + b"\0" + b"\x82\xa0" * 9,
                  # EUC-JP and Shift_JIS alike to the NUL that ends it
                  held_nul=b"\xa4\xa2" * 32769 + b"\0 tail\n")


@pytest.mark.parametrize("name", list(FILE_TEXTS))
@pytest.mark.parametrize("chunk", [1, 4096, 70000, 1 << 20])
def test_convert_file_is_convert(tmp_path, name, chunk):
    data = FILE_TEXTS[name]
    if chunk == 1 and len(data) > 10000:
        data = data[:10000]
    src, dst = tmp_path / "in.txt", tmp_path / "out.txt"
    src.write_bytes(data)
    for to, frm in (("SJIS", "AUTO"), ("EUC", "AUTO"), ("JIS8BB", "AUTO"), ("EUC", "SJIS")):
        want, code = zuv.convert_result(data, to, frm)
        r = zuv.convert_file(src, dst, to, frm, chunk=chunk)
        assert dst.read_bytes() == want, (to, frm)
        end = _text_end(data)
        assert (r.code, r.bytes_out, r.ended, r.end_at) == (
            code, len(want), end is not None, end)
        assert r.bytes_in == (len(data) if end is None else end)
        assert r.encoding == zuv.standard_name(code)
    assert sorted(os.listdir(tmp_path)) == ["in.txt", "out.txt"]
    if name not in ("long_tail", "long_nul", "held_nul"):
        d = zuv.detect_file(src, chunk=chunk)
        assert (d.code, d.ended) == (zuv.detect_code(data), end is not None)


def _text_end(data):
    ends = [i for i in (data.find(b"\0"), data.find(b"\xff")) if i >= 0]
    return min(ends) if ends else None


@pytest.mark.parametrize("name", ["long_tail", "long_nul"])
def test_detect_file_long_undecided_line(tmp_path, name):
    src = tmp_path / "in.txt"
    src.write_bytes(FILE_TEXTS[name])
    assert zuv.detect_file(src).code == zuv.detect_code(FILE_TEXTS[name])


def test_convert_file_in_place_and_permissions(tmp_path):
    src = tmp_path / "a.txt"
    src.write_bytes(TEXTS["euc"])
    os.chmod(src, 0o640)
    r = zuv.convert_file(src, src, "SJIS")
    assert src.read_bytes() == TEXTS["sjis"] and r.code == zuv.CODE_EUC
    assert stat.S_IMODE(os.stat(src).st_mode) == 0o640
    fresh = tmp_path / "b.txt"
    zuv.convert_file(src, fresh, "EUC")
    assert fresh.read_bytes() == TEXTS["euc"]
    assert stat.S_IMODE(os.stat(fresh).st_mode) == 0o666 & ~_umask()


def _umask():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("Umask:"):
                return int(line.split()[1], 8)
    return 0o022


def test_convert_file_failures_leave_no_trace(tmp_path):
    src, dst = tmp_path / "in.txt", tmp_path / "out.txt"
    src.write_bytes(TEXTS["euc"])
    dst.write_bytes(b"old")
    with pytest.raises(FileNotFoundError) as e:
        zuv.convert_file(tmp_path / "missing", dst, "SJIS")
    assert e.value.filename == str(tmp_path / "missing")
    with pytest.raises(IsADirectoryError):
        zuv.convert_file(tmp_path, dst, "SJIS")
    with pytest.raises(FileNotFoundError) as e:
        zuv.convert_file(src, tmp_path / "no" / "out.txt", "SJIS")
    assert e.value.filename == str(tmp_path / "no" / "out.txt")
    with pytest.raises(ValueError):
        zuv.convert_file(src, dst, "SJIS", chunk=0)
    if os.path.exists("/dev/full"):
        # A write that fails: the output's name in the error.
        with open(src, "rb") as f, open("/dev/full", "wb") as full:
            with pytest.raises(OSError) as e:
                zuv._zuv._convert_fd(f.fileno(), full.fileno(), "SJIS", "AUTO", False, False,
                                     False, 4096, str(src), "/dev/full")
            assert e.value.filename == "/dev/full"
    assert dst.read_bytes() == b"old"
    assert sorted(os.listdir(tmp_path)) == ["in.txt", "out.txt"]
