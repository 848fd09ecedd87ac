"""Texts and the C library as a reference.

The reference is the shared library of the CMake build, called through
ctypes: ZUV_LIBRARY names it, else build/src/libzuv.so of the repository.
Tests that need it are skipped without it.
"""

import ctypes
import os
import pathlib
import random

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
SAMPLES = REPO / "samples"
# The full corpus beside the clone when it is there, else the subset the
# repository carries.
_FULL = REPO.parent / "shared" / "corpus"
CORPUS = pathlib.Path(
    os.environ.get("ZUV_CORPUS", _FULL if (_FULL / "docs").is_dir() else REPO / "tests" / "corpus"))

E_SPACE = -2


class Options(ctypes.Structure):
    """zuv_options."""
    _fields_ = [(n, ctypes.c_int) for n in ("extended", "no_kana", "substitute", "profile",
                                             "unmapped", "detect_utf8")]


class Library:
    """The functions with options, which the package calls: ZUV_convert_opt
    and ZUV_detect_opt, with the package's defaults for the options a test
    does not give (the whatwg profile, replacements, UTF-8 detection).  The
    legacy functions (ZUV_convert, ZUV_detect) keep older rules of
    detection, which the package does not follow."""

    def __init__(self, path):
        self.lib = ctypes.CDLL(str(path))
        c = ctypes
        self.lib.ZUV_convert_opt.argtypes = [c.c_char_p, c.c_size_t, c.POINTER(c.c_size_t),
                                             c.c_char_p, c.c_char_p, c.c_size_t, c.c_char_p,
                                             c.POINTER(Options), c.c_void_p]
        self.lib.ZUV_detect_opt.argtypes = [c.c_char_p, c.c_size_t, c.POINTER(Options)]

    @staticmethod
    def options(extended=False, no_kana=False, substitute=False, detect_utf8=True):
        # ZUV_OPTIONS_DEFAULT: ZUV_PROFILE_WHATWG, ZUV_UNMAPPED_GETA.
        return Options(extended, no_kana, substitute, 0, 0, detect_utf8)

    def convert(self, data, to, frm="AUTO", extended=False, no_kana=False, substitute=False,
                detect_utf8=True):
        """(bytes, code) of ZUV_convert_opt: measured, then converted."""
        o = self.options(extended, no_kana, substitute, detect_utf8)
        args = (to.encode(), bytes(data), len(data), frm.encode(), ctypes.byref(o), None)
        n = ctypes.c_size_t()
        assert self.lib.ZUV_convert_opt(None, 0, ctypes.byref(n), *args) == E_SPACE
        buf = ctypes.create_string_buffer(n.value + 1)
        code = self.lib.ZUV_convert_opt(buf, n.value + 1, ctypes.byref(n), *args)
        return buf.raw[: n.value], code

    def detect(self, data, extended=False, detect_utf8=True):
        o = self.options(extended, detect_utf8=detect_utf8)
        return self.lib.ZUV_detect_opt(bytes(data), len(data), ctypes.byref(o))


@pytest.fixture(scope="session")
def lib():
    path = os.environ.get("ZUV_LIBRARY") or REPO / "build" / "src" / "libzuv.so"
    if not os.path.exists(path):
        pytest.skip("no C library to compare with (build it with CMake or set ZUV_LIBRARY)")
    return Library(path)


JAPANESE = ("zuv の見本です。\n日本語の文章を、EUC-JP から Shift_JIS へ。\r\n"
            "漢字、ひらがな、カタカナ、そして ASCII text。\n東京都千代田区、大阪府。\n")
KANA = "半角カナ: ｶﾀｶﾅ ﾃｽﾄ､ﾟ\n全角と半角 ｱｲｳ\n"


def _jis8(text):
    """ISO-2022-JP escapes for kanji, half-width kana as 8-bit bytes."""
    out = bytearray()
    for ch in text:
        if "\uff61" <= ch <= "\uff9f":
            out += ch.encode("shift_jis")
        else:
            out += ch.encode("iso2022_jp")
    return bytes(out)


def _dec(euc):
    """DEC Kanji from EUC-JP: a JIS X 0212 character (SS3 a b) is a b&0x7F."""
    out, i = bytearray(), 0
    while i < len(euc):
        if euc[i] == 0x8F:
            out += bytes([euc[i + 1], euc[i + 2] & 0x7F])
            i += 3
        else:
            out.append(euc[i])
            i += 1
    return bytes(out)


def generated_texts():
    rnd = random.Random(7)
    supplementary = "丂丄丅丌\n"  # JIS X 0212
    texts = {
        "empty": b"",
        "ascii": b"plain ASCII text\nsecond line\n",
        "euc": JAPANESE.encode("euc_jp"),
        "sjis": JAPANESE.encode("shift_jis"),
        "jis": JAPANESE.encode("iso2022_jp"),
        "euc-kana": (JAPANESE + KANA).encode("euc_jp"),
        "sjis-kana": (JAPANESE + KANA).encode("shift_jis"),
        "jis-esci": (JAPANESE + KANA).encode("iso2022_jp_ext"),
        "jis8": _jis8(JAPANESE + KANA),
        "euc-ss3": (JAPANESE + supplementary).encode("euc_jp"),
        "dec": _dec((JAPANESE + supplementary).encode("euc_jp")),
        "nul-inside": JAPANESE.encode("euc_jp") + b"\0" + JAPANESE.encode("shift_jis"),
        "ff-inside": JAPANESE.encode("shift_jis") + b"\xff tail",
        "random": bytes(rnd.randrange(1, 255) for _ in range(3000)),
        "random-lines": b"\n".join(bytes(rnd.randrange(0x80, 0xFF) for _ in range(40))
                                   for _ in range(50)),
    }
    return texts


TEXTS = generated_texts()


def long_line_text():
    """A line far longer than the stream holds that reads as EUC-JP and as
    Shift_JIS alike, then lines that decide."""
    return (b"\xe0\xa1" * 50000 + b"\n" + JAPANESE.encode("shift_jis")) * 2


def sample_files():
    return sorted(SAMPLES.glob("*.txt"))


def corpus_files():
    return sorted((CORPUS / "docs").glob("*/*.txt")) if (CORPUS / "docs").is_dir() else []
