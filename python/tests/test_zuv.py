import array
import contextlib
import mmap
import os
import pathlib
import stat
import subprocess
import sys
import tempfile
import threading

import pytest

import zuv
from conftest import JAPANESE, REPO, TEXTS, corpus_files, long_line_text, sample_files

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
        want = lib.convert(data, to, frm, **{"extended": zuv.EXTENDED_DEFAULT, **opts})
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
    texts = dict(TEXTS, utf8=TEXTS["euc"].decode("euc_jp").encode(),
                 utf8_then_euc=TEXTS["euc"].decode("euc_jp").encode() + TEXTS["euc"])
    for name, data in texts.items():
        for extended in (False, True):
            for utf8 in (False, True):
                code = lib.detect(data, extended, utf8)
                opts = {"extended": extended, "detect_utf8": utf8}
                assert zuv.detect_code(data, **opts) == code, (name, opts)
                assert zuv.detect(data, **opts) == STANDARD[code], (name, opts)
    assert lib.detect(texts["utf8"]) == zuv.CODE_UTF8 != lib.detect(texts["utf8_then_euc"])


def test_files_are_the_librarys(lib):
    files = sample_files() + corpus_files()
    assert sample_files(), "samples/ has no text"
    for path in files:
        data = path.read_bytes()
        for extended in (False, True):
            assert zuv.detect_code(data, extended=extended) == lib.detect(data, extended), path
        for to in ("SJIS", "EUC", "JISBB"):
            assert zuv.convert_result(data, to) == \
                lib.convert(data, to, extended=zuv.EXTENDED_DEFAULT), (path, to)


@pytest.mark.skipif(not corpus_files(), reason="no corpus")
def test_corpus_converts_as_in_memory(tmp_path):
    for path in corpus_files()[::7]:
        r = zuv.convert_file(path, tmp_path / "out", "SJIS", chunk=4096)
        assert (tmp_path / "out").read_bytes() == zuv.convert(path.read_bytes(), "SJIS"), path
        assert zuv.detect_file(path, chunk=1000).code == zuv.detect_code(path.read_bytes())


def test_names():
    for code, standard in STANDARD.items():
        assert zuv.standard_name(code) == standard
        assert getattr(zuv, "CODE_" + zuv.code_name(code).replace("-", "")) == code
    assert [zuv.code_name(c) for c in sorted(STANDARD)] == [
        "ASCII", "JIS", "EUC", "DEC", "SJIS", "JIS8", "UNKNOWN", "UTF-8"]
    assert zuv.detect(TEXTS["sjis"]) == "SHIFT_JIS"
    assert zuv.detect(TEXTS["jis8"]) == "ISO-2022-JP-JIS8"


@pytest.fixture(scope="module")
def tool():
    """The zuv command of the build whose library ZUV_LIBRARY names."""
    lib = os.environ.get("ZUV_LIBRARY")
    path = (pathlib.Path(lib).parents[1] if lib else REPO / "build") / "tools" / "zuv"
    if not path.is_file():
        pytest.skip("no zuv command beside the library")
    return str(path)


@pytest.mark.parametrize("name", ["dec", "euc-ss3", "sjis"])
def test_defaults_are_the_commands(tool, tmp_path, name):
    # Detection with the extended codes unless told otherwise (-X).
    data = TEXTS[name]
    path = tmp_path / "in.txt"
    path.write_bytes(data)
    for flags, opts in (([], {}), (["-X"], {"extended": False})):
        # The command's --check answers what its conversion takes, as
        # detect() does (--quick-check is the legacy check's answer); the
        # invalid sequences of that reading may follow in parentheses.
        check = subprocess.run([tool, "-c", *flags, str(path)],
                               capture_output=True, text=True, check=True).stdout
        head = "%s: %s" % (path, zuv.detect(data, **opts))
        assert check == head + "\n" or check.startswith(head + " ("), (flags, check)
        assert zuv.detect_file(path, **opts).encoding == zuv.detect(data, **opts)
        out = subprocess.run([tool, "-t", "SJIS", *flags, str(path)], capture_output=True,
                             check=True).stdout
        c = zuv.Converter("SJIS", **opts)
        assert zuv.convert(data, "SJIS", **opts) == c.feed(data) + c.finish() == out, flags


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
    lambda: zuv.convert(b"x", "UTF-32"),
    lambda: zuv.convert(b"x", "SHIFT_JISX0213"),
    lambda: zuv.convert(b"x", "AUTO"),
    lambda: zuv.convert(b"x", ""),
    lambda: zuv.convert(b"x", "SJIS\0"),
    lambda: zuv.convert(b"x", "JISbb"),
    lambda: zuv.convert(b"x", "JISB"),
    lambda: zuv.convert(b"x", "JIS8X"),
    lambda: zuv.convert(b"x", "JISBBB"),
    lambda: zuv.convert(b"x", "EUC", "JISBB"),
    lambda: zuv.convert(b"x", "ISO-2022-JP-3"),
    lambda: zuv.convert(b"x", "EUC", "EUC_JP"),
    lambda: zuv.convert(b"x", "EUC", profile="cp932"),
    lambda: zuv.convert(b"x", "EUC", errors="surrogateescape"),
    lambda: zuv.convert(b"x", "EUC", detect_utf8=2),
    lambda: zuv.decode(b"x", errors="ncr"),
    lambda: zuv.encode("x", "AUTO"),
    lambda: zuv.encode("x", "SJIS", errors="geta"),
    lambda: zuv.convert(b"x", "EUC", extended=2),
    lambda: zuv.convert_result(b"x", "EUC", no_kana=-1),
    lambda: zuv.detect(b"x", extended=5),
    lambda: zuv.Converter("UTF32"),
    lambda: zuv.Converter("EUC", substitute=3),
    lambda: zuv.code_name(3),
    lambda: zuv.standard_name(-1),
    lambda: zuv.convert_file(__file__, "/nonexistent-dir/out", "UTF-32"),
])
def test_unknown_values(call):
    with pytest.raises(ValueError):
        call()


def _detect_file(**opts):
    return zuv.detect_file(__file__, **opts)


# Every boolean option, where it is taken: bool, or the ints 0 and 1.
FLAGS = [
    (zuv.convert, (TEXTS["sjis"], "EUC"), "extended"),
    (zuv.convert, (TEXTS["sjis"], "EUC"), "no_kana"),
    (zuv.convert_result, (TEXTS["sjis"], "EUC"), "substitute"),
    (zuv.convert, (TEXTS["sjis"], "EUC"), "detect_utf8"),
    (zuv.decode, (TEXTS["sjis"],), "extended"),
    (zuv.detect, (TEXTS["sjis"],), "extended"),
    (zuv.detect_code, (TEXTS["sjis"],), "detect_utf8"),
    (lambda **o: zuv.Converter("EUC", **o).feed(TEXTS["sjis"]), (), "no_kana"),
    (_detect_file, (), "detect_utf8"),
]


@pytest.mark.parametrize("call,args,option", FLAGS)
def test_boolean_options(call, args, option):
    assert call(*args, **{option: 1}) == call(*args, **{option: True})
    assert call(*args, **{option: 0}) == call(*args, **{option: False})
    for bad in ("yes", "", 2, -1, 1.0, None, b"\x01"):
        with pytest.raises(ValueError) as e:
            call(*args, **{option: bad})
        message = str(e.value)
        assert message.startswith(option + " must be True or False"), message
        assert message.endswith(repr(bad)), message


@pytest.mark.parametrize("call,shown", [
    (lambda: zuv.convert(b"a", "SJ\0IS"), "'SJ\\x00IS'"),
    (lambda: zuv.convert(b"a", "EUC", "SJIS\0"), "'SJIS\\x00'"),
    (lambda: zuv.decode(b"a", "\0UTF-8"), "'\\x00UTF-8'"),
    (lambda: zuv.encode("a", "shift_jis\0x"), "'shift_jis\\x00x'"),
    (lambda: zuv.Converter("EUC\ud800"), "'EUC\\ud800'"),     # no UTF-8 form
    (lambda: zuv.convert(b"a", "EUC", profile="jis\0"), "'jis\\x00'"),
    (lambda: zuv.decode(b"a", errors="strict\0"), "'strict\\x00'"),
])
def test_bad_names_shown_whole(call, shown):
    with pytest.raises(ValueError) as e:
        call()
    message = str(e.value)
    assert shown in message and "\0" not in message
    if "encoding name" in message:
        assert "SJIS" in message and "Shift_JIS" in message and "UTF-8" in message


def test_names_are_case_blind_but_sequences_are_not(lib):
    data = TEXTS["sjis"]
    assert zuv.convert(data, "jis8@j".upper()) == lib.convert(data, "JIS8@J")[0]
    assert zuv.convert(data, "jisi+H") == lib.convert(data, "JISI+H")[0]
    assert zuv.convert(data, "euc", "Sjis") == lib.convert(data, "EUC", "SJIS")[0]
    with pytest.raises(TypeError):
        zuv.convert(data, b"EUC")
    with pytest.raises(ValueError, match="extended"):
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
                  held_nul=b"\xa4\xa2" * 32769 + b"\0 tail\n",
                  # valid UTF-8 past the 8 KiB a stream holds, then lines that
                  # are not: not UTF-8, which a file read twice tells
                  utf8_8k=("日本語\n" * 850).encode() + JAPANESE.encode("shift_jis"))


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
    # What the conversion takes the text to be, read to its end.
    d = zuv.detect_file(src, chunk=chunk)
    assert (d.code, d.bytes_in, d.bytes_out, d.ended, d.end_at) == (
        zuv.detect_code(data), len(data) if end is None else end, 0, end is not None, end)


def _text_end(data):
    ends = [i for i in (data.find(b"\0"), data.find(b"\xff")) if i >= 0]
    return min(ends) if ends else None


@pytest.mark.parametrize("name", ["long_tail", "long_nul"])
def test_detect_file_long_undecided_line(tmp_path, name):
    src = tmp_path / "in.txt"
    src.write_bytes(FILE_TEXTS[name])
    assert zuv.detect_file(src).code == zuv.detect_code(FILE_TEXTS[name])


@contextlib.contextmanager
def _fifo_with(path, data):
    """A FIFO that a thread writes data into."""
    os.mkfifo(path)

    def run():
        with open(path, "wb") as f:
            f.write(data)
    t = threading.Thread(target=run)
    t.start()
    try:
        yield path
    finally:
        os.close(os.open(path, os.O_RDONLY | os.O_NONBLOCK))  # lets a waiting writer go
        t.join()


def test_fifo_inputs_read_as_the_stream(tmp_path):
    # A FIFO is read once: UTF-8 is taken once 8 KiB of lines are valid, as
    # Converter takes it, where a regular file is read again.
    data = FILE_TEXTS["utf8_8k"]
    c = zuv.Converter("EUC")
    streamed = c.feed(data) + c.finish()
    assert c.result == zuv.CODE_UTF8 != zuv.detect_code(data)
    with _fifo_with(tmp_path / "detect", data) as fifo:
        assert zuv.detect_file(fifo).code == zuv.CODE_UTF8
    with _fifo_with(tmp_path / "convert", data) as fifo:
        r = zuv.convert_file(fifo, tmp_path / "out", "EUC")
    assert (r.code, (tmp_path / "out").read_bytes()) == (zuv.CODE_UTF8, streamed)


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


# An input converted in place must come back whole, or not at all.
CUT_SHORT = [
    ("nul", b"abc\n\xa4\xa2\0 precious tail\n", {}, 6),
    ("ff", b"\x82\xa0\n\xff precious tail\n", {"frm": "SJIS"}, 3),
    ("strict", "あ\n😀 precious tail\n".encode(), {"frm": "UTF-8", "errors": "strict"}, 4),
]


@pytest.mark.parametrize("name,data,opts,at", CUT_SHORT, ids=[c[0] for c in CUT_SHORT])
@pytest.mark.parametrize("via", ["same", "link"])
def test_input_cut_short_is_not_replaced(tmp_path, name, data, opts, at, via):
    src = tmp_path / "in.txt"
    src.write_bytes(data)
    dst = src
    if via == "link":
        dst = tmp_path / "link"
        dst.symlink_to("in.txt")
    with pytest.raises(zuv.ConversionError) as e:
        zuv.convert_file(src, dst, "SJIS", **opts)
    assert e.value.start == at
    assert src.read_bytes() == data
    assert sorted(os.listdir(tmp_path)) == sorted({"in.txt", dst.name})
    # Another output takes what the text holds.
    if name != "strict":
        r = zuv.convert_file(src, tmp_path / "out", "SJIS", **opts)
        assert (r.ended, r.end_at) == (True, at)


def _read_fifo(path, got):
    def run():
        with open(path, "rb") as f:
            got.append(f.read())
    t = threading.Thread(target=run)
    t.start()
    return t


def test_special_outputs_are_written_not_replaced(tmp_path):
    src = tmp_path / "in.txt"
    src.write_bytes(TEXTS["euc"])
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    got = []
    t = _read_fifo(fifo, got)
    zuv.convert_file(src, fifo, "SJIS")
    t.join()
    assert got == [TEXTS["sjis"]] and stat.S_ISFIFO(os.lstat(fifo).st_mode)
    # A descriptor's name: written where the descriptor is, not replaced.
    log = tmp_path / "log"
    log.write_bytes(b"head\n")
    with open(log, "ab") as f:
        zuv.convert_file(src, "/dev/fd/%d" % f.fileno(), "SJIS")
    assert log.read_bytes() == b"head\n" + TEXTS["sjis"]
    # A live symbolic link: the file it points to is replaced, mode kept.
    target = tmp_path / "target"
    target.write_bytes(b"old")
    target.chmod(0o640)
    link = tmp_path / "link"
    link.symlink_to("target")
    zuv.convert_file(src, link, "SJIS")
    assert link.is_symlink() and target.read_bytes() == TEXTS["sjis"]
    assert stat.S_IMODE(target.stat().st_mode) == 0o640
    names = ["in.txt", "fifo", "log", "target", "link"]
    null = tmp_path / "null"
    try:  # a /dev/null of the test's own: root, with the right to make devices
        os.mknod(null, stat.S_IFCHR | 0o666, os.makedev(1, 3))
    except OSError:
        pass
    else:
        zuv.convert_file(src, null, "SJIS")
        assert stat.S_ISCHR(os.lstat(null).st_mode)
        names.append("null")
    assert sorted(os.listdir(tmp_path)) == sorted(names)


@pytest.mark.parametrize("case", ["hard link", "dangling link", "input's descriptor", "folder"])
def test_outputs_refused(tmp_path, case):
    src = tmp_path / "in.txt"
    # Read no further than the NUL: were the input its own output, it
    # would not grow without end.
    src.write_bytes(TEXTS["euc"] + b"\0")
    dst = tmp_path / "out"
    with open(src, "ab") as f:
        if case == "hard link":
            dst.write_bytes(b"old")
            os.link(dst, tmp_path / "other")
        elif case == "dangling link":
            dst.symlink_to("nowhere")
        elif case == "folder":
            dst.mkdir()
        else:
            dst = "/dev/fd/%d" % f.fileno()
        before = {p: (p.read_bytes() if p.is_file() else None) for p in tmp_path.iterdir()}
        with pytest.raises(OSError) as e:
            zuv.convert_file(src, dst, "SJIS")
    assert e.value.filename == str(dst)
    assert {p: (p.read_bytes() if p.is_file() else None) for p in tmp_path.iterdir()} == before
    assert not (tmp_path / "nowhere").exists()


@pytest.mark.parametrize("name", ["x" * 255, "é" * 127, "-n", "new\nline", " spaced .txt"])
def test_hostile_output_names(tmp_path, name):
    src = tmp_path / "in.txt"
    src.write_bytes(TEXTS["euc"])
    for _ in range(2):  # a new file, then replaced
        zuv.convert_file(src, tmp_path / name, "SJIS")
        assert (tmp_path / name).read_bytes() == TEXTS["sjis"]
    assert sorted(os.listdir(tmp_path)) == sorted(["in.txt", name])


@pytest.mark.skipif(not hasattr(os, "geteuid") or os.geteuid() != 0, reason="needs root")
def test_owner_group_and_set_id_bits(tmp_path):
    src = tmp_path / "in.txt"
    src.write_bytes(TEXTS["euc"])
    kept = tmp_path / "kept"
    kept.write_bytes(b"old")
    os.chown(kept, 12345, 23456)
    os.chmod(kept, 0o6750)
    zuv.convert_file(src, kept, "SJIS")
    st = kept.stat()
    assert (st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)) == (12345, 23456, 0o6750)
    # Replaced by a user who can keep neither: the set-ID bits go.
    with tempfile.TemporaryDirectory() as shared:
        os.chmod(shared, 0o777)
        lost = pathlib.Path(shared) / "lost"
        lost.write_bytes(TEXTS["euc"])
        os.chmod(lost, 0o6755)
        subprocess.run([sys.executable, "-c", "import sys, zuv; zuv.convert_file(sys.argv[1], "
                        "sys.argv[1], 'SJIS')", str(lost)], check=True, user=65534, group=65534,
                       extra_groups=[], env=dict(os.environ, PYTHONPATH=_package_folder()))
        st = lost.stat()
        assert (st.st_uid, stat.S_IMODE(st.st_mode)) == (65534, 0o755)
        assert lost.read_bytes() == TEXTS["sjis"] and os.listdir(shared) == ["lost"]


def _package_folder():
    return os.path.dirname(os.path.dirname(zuv.__file__))
