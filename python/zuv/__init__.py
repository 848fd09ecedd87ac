"""zuv: conversion and detection of Japanese text between the byte encodings
of the JIS character sets (EUC-JP, Shift_JIS, DEC Kanji, three JIS forms)
and UTF-8.

In memory::

    sjis = zuv.convert(data, "SJIS")                # input detected ("AUTO")
    text, code = zuv.convert_result(data, "JISBB", "SJIS")
    zuv.detect(data)                                # "EUC-JP", "SHIFT_JIS", "UTF-8", ...
    s = zuv.decode(data)                            # a str, the encoding detected
    b = zuv.encode(s, "Shift_JIS")

As Python codecs, after zuv.register()::

    open("mail.txt", encoding="zuv-auto").read()
    data.decode("zuv-shift_jis"); s.encode("zuv-euc-jp-jis")

In chunks, and files in bounded memory::

    c = zuv.Converter("EUC", "SJIS")
    out = b"".join(c.feed(chunk) for chunk in chunks) + c.finish()
    r = zuv.convert_file("in.txt", "out.txt", "SJIS")   # r.code, r.bytes_out, ...

Encoding names are zuv's (letter case ignored): input "AUTO", "EUC" (same as
"AUTO"), "SJIS", "DEC", "JIS", "JIS8", "JISI", "UTF-8"/"UTF8"; output "EUC",
"SJIS", "DEC", "JIS", "JIS8", "JISI", "UTF-8"/"UTF8", and a JIS output may add
the kanji-in and kanji-out choice, {B,@,+} then {B,J,H} in upper case
("JISBB", "JIS8@J"), which stays in force for later calls in every thread.
The labels of other software stand for them: Shift_JIS, shift-jis, sjis,
cp932, ms932, windows-31j, x-sjis, csshiftjis, ms_kanji (SJIS); euc-jp, eucjp,
x-euc-jp, cseucpkdfmtjapanese (EUC output, AUTO input); iso-2022-jp,
csiso2022jp (JISBB output, JIS input); utf-8, utf8, unicode-1-1-utf-8,
unicode11utf8, unicode20utf8, x-unicode20utf8.  Any other name raises
ValueError, which lists the valid ones.

Unicode goes through one of two profiles: "whatwg" (the WHATWG Encoding
Standard: Shift_JIS as CP932, with NEC and IBM extensions) or "jis" (plain
JIS X 0208 / 0212, as Python's euc_jp, shift_jis and iso2022_jp read it).
`errors` says what becomes of a character the output has no form for, and
of invalid input: "replace" (U+FFFD in UTF-8, the geta mark in the others),
"question" ('?'), "ncr" ("&#N;"), or "strict", which raises.  With
detect_utf8 (the default), "AUTO" also recognises UTF-8 (and skips a
leading byte order mark, as UTF-8 input always does).

A text ends at its first NUL or 0xFF byte for convert() and the other byte
functions; decode(), encode() and the codecs keep NUL characters.  Every
function takes any contiguous bytes-like object and reads it in place; do
not change a buffer while a call reads it.  Calls on texts of 4 KiB or more
release the GIL.
"""

import codecs
import dataclasses
import io
import os
import stat
import secrets
from typing import Optional

from ._zuv import (
    CODE_ASCII,
    CODE_DEC,
    CODE_EUC,
    CODE_JIS,
    CODE_JIS8,
    CODE_SJIS,
    CODE_UNKNOWN,
    CODE_UTF8,
    ConversionError,
    Converter,
    code_name,
    convert,
    convert_result,
    decode,
    detect,
    detect_code,
    encode,
    standard_name,
)
from . import _zuv

__all__ = [
    "CODE_ASCII",
    "CODE_DEC",
    "CODE_EUC",
    "CODE_JIS",
    "CODE_JIS8",
    "CODE_SJIS",
    "CODE_UNKNOWN",
    "CODE_UTF8",
    "ConversionError",
    "Converter",
    "FileResult",
    "code_name",
    "convert",
    "convert_file",
    "convert_result",
    "decode",
    "detect",
    "detect_code",
    "detect_file",
    "encode",
    "register",
    "standard_name",
]

__version__ = "1.0.0"

# Read size of the file functions; the stream's own memory is about 100 KiB
# and its output buffer at least STREAM_MIN_ROOM (about 650 KiB).
FILE_CHUNK = 1 << 20


@dataclasses.dataclass(frozen=True)
class FileResult:
    """What convert_file() or detect_file() did with a file.

    code: the result code (a CODE_ value); encoding: its standard name.
    bytes_in: bytes of text taken (up to the NUL or 0xFF that ended it);
    detect_file() may stop reading once the answer is final.
    bytes_out: bytes written (0 for detect_file()).
    ended: a NUL or 0xFF ended the text early, at offset end_at.
    """

    code: int
    bytes_in: int
    bytes_out: int
    ended: bool
    end_at: Optional[int]

    @property
    def encoding(self) -> str:
        return standard_name(self.code)


def _temporary_beside(path: str):
    """A new file in path's directory, created with the usual permissions
    (0o666 less the umask): its name and descriptor."""
    directory, base = os.path.split(os.path.abspath(path))
    for _ in range(100):
        tmp = os.path.join(directory, ".%s.%s.tmp" % (base, secrets.token_hex(6)))
        try:
            return tmp, os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o666)
        except FileExistsError:
            continue
        except OSError as e:
            raise type(e)(e.errno, e.strerror, path) from None
    raise FileExistsError("no free temporary name beside " + path)


def _sync_directory(path: str) -> None:
    try:
        fd = os.open(os.path.dirname(os.path.abspath(path)), os.O_RDONLY | os.O_DIRECTORY)
    except OSError:
        return
    try:
        os.fsync(fd)
    except OSError:
        pass
    finally:
        os.close(fd)


def convert_file(
    src_path,
    dst_path,
    to: str,
    frm: str = "AUTO",
    *,
    extended: bool = False,
    no_kana: bool = False,
    substitute: bool = False,
    profile: str = "whatwg",
    errors: str = "replace",
    detect_utf8: bool = True,
    chunk: int = FILE_CHUNK,
) -> FileResult:
    """Converts the file src_path into dst_path, as convert() would the
    whole file, in bounded memory (a few MiB, whatever the size).

    The file is read in chunks of `chunk` bytes; a line too long to hold in
    memory is read twice rather than held.  dst_path is written through a
    temporary file in its directory, synced and renamed over it: it appears
    complete or not at all, and may be src_path itself.  An existing
    dst_path keeps its permissions.  Raises OSError (with the path) when a
    file cannot be read or written, ValueError for an unknown name, and
    ConversionError (dst_path untouched) when errors="strict" meets a
    character it cannot convert.
    """
    _zuv._check_names(to, frm)
    src_path = os.fspath(src_path)
    dst_path = os.fspath(dst_path)
    with open(src_path, "rb") as src:
        tmp, fd = _temporary_beside(dst_path)
        try:
            try:
                r = _zuv._convert_fd(src.fileno(), fd, to, frm, extended, no_kana, substitute,
                                     chunk, src_path, dst_path, profile=profile,
                                     errors=errors, detect_utf8=detect_utf8)
                try:
                    st = os.stat(dst_path)
                    if stat.S_ISREG(st.st_mode):
                        os.fchmod(fd, stat.S_IMODE(st.st_mode))
                except FileNotFoundError:
                    pass
                os.fsync(fd)
            finally:
                os.close(fd)
            os.replace(tmp, dst_path)
        except BaseException:
            try:
                os.unlink(tmp)
            except OSError:
                pass
            raise
    _sync_directory(dst_path)
    code, bytes_in, bytes_out, ended, end_at, _decided, _decided_at = r
    return FileResult(code, bytes_in, bytes_out, ended, end_at if ended else None)


def detect_file(path, *, extended: bool = False, detect_utf8: bool = True,
                chunk: int = FILE_CHUNK) -> FileResult:
    """The encoding of the file's text, as detect() would find it on the
    whole file, read in chunks; reading stops once the answer is final.
    Raises OSError (with the path) when the file cannot be read."""
    path = os.fspath(path)
    with open(path, "rb") as f:
        code, read, ended, end_at = _zuv._check_fd(f.fileno(), extended, detect_utf8, chunk,
                                                    path)
    return FileResult(code, read, 0, ended, end_at if ended else None)


# ---------------------------------------------------------------- codecs

CODEC_PREFIX = "zuv-"


def _canonical(name: str) -> str:
    """A name as codecs hands it to a search function: lower case, every
    character other than a letter, digit or '.' an underscore."""
    return "".join(c if c.isalnum() or c == "." else "_" for c in name.lower())


def _codec_table() -> dict:
    """Codec name -> (zuv name, profile): "zuv-" and every name zuv takes,
    and the same with "-jis" (jis profile) or "-whatwg".  JIS pairs with
    '@' or '+' are left out: codecs makes them the same as others."""
    names = _zuv._names(False) + _zuv._names(True)
    names += [s + "B" + k for s in ("JIS", "JIS8", "JISI") for k in "BJH"]
    table = {}
    for name in names:
        base = CODEC_PREFIX + name
        for suffix, profile in (("", "whatwg"), ("-jis", "jis"), ("-whatwg", "whatwg")):
            table.setdefault(_canonical(base + suffix), (name, profile))
    return table


_codecs_by_name = None


def _errors(errors: str) -> str:
    return "ncr" if errors == "xmlcharrefreplace" else errors


_JIS_STEMS = ("JIS", "JIS8", "JISI")


def _codec_info(codec: str, name: str, profile: str) -> codecs.CodecInfo:
    # A JIS codec writes RFC 1468's ESC $ B / ESC ( B unless it names a
    # pair, and reads any.
    in_name = out_name = name
    if name.upper() in _JIS_STEMS:
        out_name = name + "BB"
    elif name[:-2].upper() in _JIS_STEMS:
        in_name = name[:-2]

    def enc(text, errors="strict"):
        return encode(text, out_name, profile=profile, errors=_errors(errors)), len(text)

    def dec(data, errors="strict"):
        return decode(data, in_name, profile=profile, errors=errors), len(data)

    class IncrementalEncoder(codecs.IncrementalEncoder):
        """Each chunk encoded whole: a JIS chunk ends in ASCII."""

        def encode(self, text, final=False):
            return encode(text, out_name, profile=profile, errors=_errors(self.errors))

    class IncrementalDecoder(codecs.IncrementalDecoder):
        """The library's stream: decode() of the whole text however it is
        split.  tell() and seek() work at the start of a text only (its
        state is not something getstate() can hand back)."""

        def __init__(self, errors="strict"):
            super().__init__(errors)
            self._d = _zuv._Decoder(in_name, profile, errors, False)

        def decode(self, data, final=False):
            return self._d.decode(data, final)

        def reset(self):
            self._d.reset()

        def getstate(self):
            return (b"", 0 if self._d.fresh else 1)

        def setstate(self, state):
            if state[0] or state[1]:
                raise io.UnsupportedOperation("a %s decoder cannot resume mid-text" % codec)
            self._d.reset()

    return codecs.CodecInfo(enc, dec, incrementalencoder=IncrementalEncoder,
                            incrementaldecoder=IncrementalDecoder, name=codec)


def _search(codec: str):
    found = _codecs_by_name.get(_canonical(codec))
    if found is None:
        return None
    return _codec_info(codec, *found)


def register() -> None:
    """Makes zuv's encodings Python codecs, "zuv-" and any name zuv takes
    (letter case ignored), "-jis" added for the jis profile: zuv-auto,
    zuv-shift_jis, zuv-sjis, zuv-cp932, zuv-euc-jp, zuv-iso-2022-jp,
    zuv-jis8, zuv-dec, zuv-utf-8, zuv-euc-jp-jis, ...  Decoding as
    decode(), encoding as encode() (a name only zuv reads, such as zuv-auto,
    cannot encode: ValueError).  Registering again does nothing."""
    global _codecs_by_name
    if _codecs_by_name is None:
        _codecs_by_name = _codec_table()
        codecs.register(_search)
