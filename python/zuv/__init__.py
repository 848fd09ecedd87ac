"""zuv: conversion and detection of Japanese text between the byte encodings
of the JIS character sets (EUC-JP, Shift_JIS, DEC Kanji, three JIS forms).

In memory::

    sjis = zuv.convert(data, "SJIS")                # input detected ("AUTO")
    text, code = zuv.convert_result(data, "JISBB", "SJIS")
    zuv.detect(data)                                # "EUC-JP", "SHIFT_JIS", ...

In chunks, and files in bounded memory::

    c = zuv.Converter("EUC", "SJIS")
    out = b"".join(c.feed(chunk) for chunk in chunks) + c.finish()
    r = zuv.convert_file("in.txt", "out.txt", "SJIS")   # r.code, r.bytes_out, ...

Encoding names are zuv's (letter case ignored): input "AUTO", "EUC" (same as
"AUTO"), "SJIS", "DEC", "JIS", "JIS8", "JISI"; output "EUC", "SJIS", "DEC",
"JIS", "JIS8", "JISI", and a JIS output may add the kanji-in and kanji-out
choice, {B,@,+} then {B,J,H} in upper case ("JISBB", "JIS8@J"), which stays in
force for later calls in every thread.  Any other name raises ValueError.

A text ends at its first NUL or 0xFF byte.  Every function takes any
contiguous bytes-like object and reads it in place; do not change a buffer
while a call reads it.  Calls on texts of 4 KiB or more release the GIL.
"""

import dataclasses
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
    Converter,
    code_name,
    convert,
    convert_result,
    detect,
    detect_code,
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
    "Converter",
    "FileResult",
    "code_name",
    "convert",
    "convert_file",
    "convert_result",
    "detect",
    "detect_code",
    "detect_file",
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
    chunk: int = FILE_CHUNK,
) -> FileResult:
    """Converts the file src_path into dst_path, as convert() would the
    whole file, in bounded memory (a few MiB, whatever the size).

    The file is read in chunks of `chunk` bytes; a line too long to hold in
    memory is read twice rather than held.  dst_path is written through a
    temporary file in its directory, synced and renamed over it: it appears
    complete or not at all, and may be src_path itself.  An existing
    dst_path keeps its permissions.  Raises OSError (with the path) when a
    file cannot be read or written, ValueError for an unknown name.
    """
    _zuv._check_names(to, frm)
    src_path = os.fspath(src_path)
    dst_path = os.fspath(dst_path)
    with open(src_path, "rb") as src:
        tmp, fd = _temporary_beside(dst_path)
        try:
            try:
                r = _zuv._convert_fd(src.fileno(), fd, to, frm, extended, no_kana, substitute,
                                     chunk, src_path, dst_path)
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


def detect_file(path, *, extended: bool = False, chunk: int = FILE_CHUNK) -> FileResult:
    """The encoding of the file's text, as detect() would find it on the
    whole file, read in chunks; reading stops once the answer is final.
    Raises OSError (with the path) when the file cannot be read."""
    path = os.fspath(path)
    with open(path, "rb") as f:
        code, read, ended, end_at = _zuv._check_fd(f.fileno(), extended, chunk, path)
    return FileResult(code, read, 0, ended, end_at if ended else None)
