"""zuv: conversion and detection of Japanese text between the byte encodings
of the JIS character sets (EUC-JP, Shift_JIS, DEC Kanji, three JIS forms),
UTF-8 and UTF-16.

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

Encoding names are the library's (one table, letter case ignored).  zuv's
own names keep their rules: input "AUTO" and "EUC" (the same) detect;
"SJIS", "DEC", "JIS8" detect until a line with 8-bit bytes decides; "JIS",
"JISI" and "UTF-8"/"UTF8" read their form.  Output "EUC", "SJIS", "DEC", "JIS", "JIS8",
"JISI", "UTF-8"/"UTF8"; a JIS output may add the kanji-in and kanji-out
choice, {B,@,+} then {B,J,H} in upper case ("JISBB", "JIS8@J"), which stays
in force for later calls in every thread.  The labels of other software name
one encoding exactly: Shift_JIS, shift-jis, cp932, ms932, windows-31j,
x-sjis, csshiftjis, ms_kanji; euc-jp, eucjp, x-euc-jp, cseucpkdfmtjapanese;
iso-2022-jp, csiso2022jp (written with ESC $ B and ESC ( B); UTF-8's
unicode-1-1-utf-8, unicode11utf8, unicode20utf8, x-unicode20utf8; and
UTF-16LE, UTF-16BE, UTF-16 (also without the hyphen).  "UTF-16" reads the
order of a byte order mark, which it drops, and little-endian without one
(Python's utf-16 reads the machine's order there), and writes a byte order
mark and little-endian, as Python's utf-16 codec does on little-endian
machines; each unpaired surrogate, and what the end of the text cuts, is one
error.  A text
named by a label is read as that encoding, with no detection: all that is
valid in it (Shift_JIS's user-defined characters too), each invalid sequence
one error.  Any other name raises ValueError, which shows it whole (repr)
and lists the valid ones.  Boolean options (extended, no_kana, substitute,
detect_utf8) take True, False, 1 or 0; anything else is a ValueError naming
the option.  extended is on by default (EXTENDED_DEFAULT), as in the zuv
command: detection also takes DEC Kanji, EUC SS3 and C1 bytes, and
Shift_JIS user-defined leads.

Unicode goes through one of two profiles: "whatwg" (the WHATWG Encoding
Standard: Shift_JIS as CP932, with NEC and IBM extensions) or "jis" (plain
JIS X 0208 / 0212, as Python's euc_jp, shift_jis and iso2022_jp read it).
From Unicode each profile also writes the other's code point of the six
JIS X 0208 cells where the two differ (U+301C and U+FF5E, U+2016 and
U+2225, U+2212 and U+FF0D, U+00A2 and U+FFE0, U+00A3 and U+FFE1, U+00AC and
U+FFE2), as Python's cp932 does, and "whatwg" writes JIS X 0212 where
JIS X 0208 lacks a character into EUC-JP, DEC and zuv's JIS forms (ESC $ ( D;
not under the labels of ISO-2022-JP itself), as euc_jp and iso2022_jp_1 do;
strict_mapping=True (convert(), encode(), Converter, convert_file()) keeps
the profile's standard encoder without either.  Into the JIS forms U+00A5
and U+203E are ESC ( J 5C and 7E, as iso2022_jp writes them.
`errors` says what becomes of a character the output has no form for, and
of invalid input: "replace" (U+FFFD in UTF-8, the geta mark in the others),
"question" ('?'), "ncr" ("&#N;"), "ignore" (left out), or "strict", which
raises: ConversionError says whether it met invalid input ("invalid
SHIFT_JIS sequence") or a character the output cannot hold ("a character
that cannot be written in EUC-JP").  "ASCII", "US-ASCII" and
"ANSI_X3.4-1968" read 7-bit text (a byte above 0x7F invalid) and write it
as Python's ascii encoder does: every character above U+007F cannot be
written ("replace" writes '?', as the geta mark is no ASCII).  With
detect_utf8 (the default), "AUTO" also recognises UTF-8 (and skips a
leading byte order mark, as UTF-8 input always does), and UTF-16 by its
byte order mark.

For zuv's own names and AUTO, a text ends at its first NUL or 0xFF byte in
convert() and the other byte functions; named by a label or a Unicode name
(UTF-8, the UTF-16 forms), or UTF-16 by its byte order mark, it ends only at
its end: a NUL is a character and 0xFF an invalid sequence.  decode(),
encode() and the codecs keep NUL characters whatever the name.  Every
function takes any contiguous bytes-like object and reads it in place; do
not change a buffer while a call reads it.  Calls on texts of 4 KiB or more
release the GIL.
"""

import codecs
import dataclasses
import errno
import io
import os
import secrets
import stat
import sys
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
    CODE_UTF16BE,
    CODE_UTF16LE,
    EXTENDED_DEFAULT,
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
    "CODE_UTF16BE",
    "CODE_UTF16LE",
    "ConversionError",
    "Converter",
    "EXTENDED_DEFAULT",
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
    bytes_in: bytes of text taken (up to the NUL or 0xFF that ended it).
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


# How the file functions treat files, as the zuv command does: a regular
# output file is replaced by a temporary file beside it, which keeps its
# owner, group and mode, written, synced and renamed over it; a device, a
# pipe or a name such as /dev/stdout is written to as it is.

_TEMP_SUFFIX = ".zuv-"
_TEMP_LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
_NAME_MAX = 255


def _descriptor_named(path) -> Optional[int]:
    """The descriptor a name like /dev/stdout, /dev/fd/N or /proc/self/fd/N
    stands for, or None: opening it would reopen the file behind the
    descriptor from its start, and replacing it would replace that file."""
    p = os.fsdecode(path)
    fixed = {"/dev/stdin": 0, "/dev/stdout": 1, "/dev/stderr": 2}
    if p in fixed:
        return fixed[p]
    for folder in ("/dev/fd/", "/proc/self/fd/"):
        n = p[len(folder):]
        if p.startswith(folder) and n.isascii() and n.isdigit() and int(n) < 2 ** 31:
            return int(n)
    return None


def _kind(mode: int) -> str:
    for test, name in ((stat.S_ISDIR, "a folder"), (stat.S_ISFIFO, "a FIFO"),
                       (stat.S_ISCHR, "a character device"), (stat.S_ISBLK, "a block device"),
                       (stat.S_ISSOCK, "a socket")):
        if test(mode):
            return name
    return "not a regular file"


def _open_source(path, regular_only: bool) -> int:
    """A descriptor for reading path.  regular_only: anything but a regular
    file is refused, and opening does not wait (for a FIFO's writer)."""
    flags = os.O_RDONLY | os.O_CLOEXEC | os.O_NOCTTY
    fd = os.open(path, flags | (os.O_NONBLOCK if regular_only else 0))
    try:
        mode = os.fstat(fd).st_mode
        if stat.S_ISDIR(mode):
            raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), path)
        if regular_only:
            if not stat.S_ISREG(mode):
                raise OSError(errno.EINVAL, "not read: %s, not a regular file" % _kind(mode),
                              path)
            os.set_blocking(fd, True)
    except BaseException:
        os.close(fd)
        raise
    return fd


def _temp_name(target):
    """The temporary name beside target: ".NAME.zuv-XXXXXX", NAME cut short
    (not inside a UTF-8 character) when the whole would not fit a folder
    entry."""
    folder, base = os.path.split(os.fsencode(target))
    room = _NAME_MAX - 1 - len(_TEMP_SUFFIX) - 6
    if len(base) > room:
        n = room
        for _ in range(3):
            if n > 0 and base[n] & 0xC0 == 0x80:
                n -= 1
        base = base[:n]
    tail = "".join(secrets.choice(_TEMP_LETTERS) for _ in range(6))
    name = os.path.join(folder, b"." + base + os.fsencode(_TEMP_SUFFIX + tail))
    return name if isinstance(target, bytes) else os.fsdecode(name)


class _Sink:
    """Where convert_file() writes: directly (fd), or a temporary file that
    replaces `target` at the end.  old: the stat of the file replaced, if
    there was one; ident: the (st_dev, st_ino) of the regular file written
    to or replaced."""

    def __init__(self, fd, shown, target=None, temp=None, old=None, ident=None):
        self.fd, self.shown, self.target, self.temp = fd, shown, target, temp
        self.old, self.ident = old, ident

    def is_file(self, st) -> bool:
        return self.ident == (st.st_dev, st.st_ino)

    def discard(self) -> None:
        """Closes the descriptor and removes the temporary file, if any."""
        fd, self.fd = self.fd, None
        try:
            if fd is not None:
                os.close(fd)
        except OSError:
            pass  # an error is on its way already
        if self.temp is not None:
            try:
                os.unlink(self.temp)
            except FileNotFoundError:
                pass
            self.temp = None

    def _take_on(self) -> None:
        """The owner, group and mode of the file replaced, as far as this
        process may; a set-user-ID or set-group-ID bit goes when its owner
        or group cannot be kept.  Done once written: an unprivileged write
        clears those bits."""
        old = self.old
        mode = stat.S_IMODE(old.st_mode)
        for uid in (old.st_uid, -1):
            try:
                os.fchown(self.fd, uid, old.st_gid)
                break
            except OSError:
                pass
        now = os.fstat(self.fd)
        if now.st_uid != old.st_uid:
            mode &= ~stat.S_ISUID
        if now.st_gid != old.st_gid:
            mode &= ~stat.S_ISGID
        try:
            os.fchmod(self.fd, mode)
        except OSError:
            pass  # the temporary file's 0600: narrower, never wider

    def _close(self) -> None:
        fd, self.fd = self.fd, None
        try:
            os.close(fd)
        except OSError as e:
            raise OSError(e.errno, e.strerror, self.shown) from None

    def finish(self) -> None:
        """Puts the temporary file in place (synced, then renamed), or
        closes a direct output.  On failure, as discard()."""
        try:
            if self.temp is None:
                self._close()
                return
            if self.old is not None:
                self._take_on()
            try:
                os.fsync(self.fd)
            except OSError as e:
                if e.errno != errno.EINVAL:
                    raise OSError(e.errno, e.strerror, self.shown) from None
            self._close()
            try:
                os.replace(self.temp, self.target)
            except OSError as e:
                raise OSError(e.errno, e.strerror, self.target) from None
            self.temp = None
        except BaseException:
            self.discard()
            raise
        _sync_directory(self.target)


def _direct_sink(fd: int, path) -> _Sink:
    st = os.fstat(fd)
    ident = (st.st_dev, st.st_ino) if stat.S_ISREG(st.st_mode) else None
    return _Sink(fd, path, ident=ident)


def _open_sink(path, batch: bool) -> _Sink:
    """Opens the output as the zuv command's -o does.  batch: a FIFO is not
    waited for (no reader: OSError)."""
    named = _descriptor_named(path)
    if named is not None:
        for stream in (sys.stdout, sys.stderr):
            try:
                if stream is not None and stream.fileno() == named:
                    stream.flush()
            except (OSError, ValueError, AttributeError):
                pass
        try:
            fd = os.dup(named)
        except OSError as e:
            raise OSError(e.errno, e.strerror, path) from None
        return _direct_sink(fd, path)
    try:
        st = os.stat(path)
    except FileNotFoundError:
        if os.path.lexists(path):
            raise FileNotFoundError(errno.ENOENT, "not writing through dangling symbolic link",
                                    path) from None
        st = None
    if st is not None and not stat.S_ISREG(st.st_mode):
        if stat.S_ISDIR(st.st_mode):
            raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), path)
        # A device or a pipe is written to as it is.
        flags = os.O_WRONLY | os.O_CLOEXEC | os.O_NOCTTY
        try:
            fd = os.open(path, flags | (os.O_NONBLOCK if batch else 0))
        except OSError as e:
            if e.errno == errno.ENXIO and stat.S_ISFIFO(st.st_mode):
                raise OSError(e.errno, "not written: a FIFO that nothing reads", path) from None
            raise
        os.set_blocking(fd, True)
        return _direct_sink(fd, path)
    target, old = path, None
    if st is not None:
        if st.st_nlink > 1:
            raise OSError(errno.EMLINK, "not replaced: it has %d hard links, which replacing it "
                          "would split" % st.st_nlink, path)
        # The file a symbolic link points to is replaced, not the link.
        target, old = os.path.realpath(path), st
    for _ in range(100):
        temp = _temp_name(target)
        try:
            # Private until it takes on the old file's mode; a new file's
            # is 0666 less the umask from the start.
            fd = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC,
                         0o600 if old is not None else 0o666)
            break
        except FileExistsError:
            continue
        except OSError as e:
            raise OSError(e.errno, "cannot create a file beside it: " + e.strerror,
                          path) from None
    else:
        raise FileExistsError(errno.EEXIST, "no free temporary name beside it", path)
    return _Sink(fd, path, target, temp, old,
                 (old.st_dev, old.st_ino) if old is not None else None)


def _sync_directory(path) -> None:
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


def _ended_in_place(path, end_at: int) -> ConversionError:
    e = ConversionError("the text ends early at byte %d (a NUL or 0xFF byte), and %r is its "
                        "input: left as it was rather than replaced by part of it"
                        % (end_at, os.fsdecode(path)))
    e.start, e.end = end_at, end_at + 1
    return e


def _convert_file(src_path, dst_path, to: str, frm: str = "AUTO", *,
                  extended=EXTENDED_DEFAULT, no_kana=False, substitute=False,
                  profile="whatwg", errors="replace", detect_utf8=True, chunk=FILE_CHUNK,
                  batch=False, strict_mapping=False) -> FileResult:
    """convert_file(); batch (zuv.dask): only a regular file is read, and a
    FIFO output without a reader is an error, not a wait."""
    _zuv._check_names(to, frm)
    src_path = os.fspath(src_path)
    dst_path = os.fspath(dst_path)
    src = _open_source(src_path, batch)
    try:
        src_st = os.fstat(src)
        sink = _open_sink(dst_path, batch)
        try:
            if sink.temp is None and sink.is_file(src_st):
                # It would grow by what it is read for.
                raise OSError(errno.EINVAL, "not written: the output is the input", dst_path)
            r = _zuv._convert_fd(src, sink.fd, to, frm, extended, no_kana, substitute, chunk,
                                 src_path, dst_path, profile=profile, errors=errors,
                                 detect_utf8=detect_utf8, strict_mapping=strict_mapping)
            code, bytes_in, bytes_out, ended, end_at, _decided, _decided_at = r
            # Never replace an input by a conversion of part of it.
            if ended and sink.is_file(src_st):
                raise _ended_in_place(dst_path, end_at)
        except BaseException:
            sink.discard()
            raise
        sink.finish()
    finally:
        os.close(src)
    return FileResult(code, bytes_in, bytes_out, ended, end_at if ended else None)


def convert_file(
    src_path,
    dst_path,
    to: str,
    frm: str = "AUTO",
    *,
    extended: bool = EXTENDED_DEFAULT,
    no_kana: bool = False,
    substitute: bool = False,
    profile: str = "whatwg",
    errors: str = "replace",
    detect_utf8: bool = True,
    chunk: int = FILE_CHUNK,
    strict_mapping: bool = False,
) -> FileResult:
    """Converts the file src_path into dst_path, as convert() would the
    whole file, in bounded memory (a few MiB, whatever the size).

    The file is read in chunks of `chunk` bytes; a line too long to hold in
    memory, or the lines that UTF-8 detection measures, are read twice
    rather than held.  An input that cannot be read twice (a FIFO) is read
    as Converter reads it: with detect_utf8, UTF-8 once 8 KiB of lines are
    valid UTF-8.  A regular dst_path (new, or src_path itself) is written
    through a temporary file beside it, synced and renamed over it: it
    appears complete or not at all, and an existing one keeps its owner,
    group and mode (a set-ID bit goes where the owner or group cannot be
    kept).  A symbolic link is followed: the file it points to is replaced.
    A device, a FIFO, or a name such as /dev/stdout or /dev/fd/N is written
    to as it is (opening a FIFO waits for a reader).

    Raises, leaving dst_path as it was and no temporary file behind:
    OSError (with the path) when a file cannot be read or written, when
    dst_path is a dangling symbolic link or a file with other hard links
    (replacing it would split them), or a device or descriptor that is the
    input's own file; ValueError for an unknown name; ConversionError (a
    ValueError, with start and end) when errors="strict" meets a character
    it cannot convert, and when dst_path is src_path's file and its text
    ends early at a NUL or 0xFF byte (start: that byte), since it would be
    replaced by part of itself.  Written directly, an output has what was
    converted before the error.
    """
    return _convert_file(src_path, dst_path, to, frm, extended=extended, no_kana=no_kana,
                         substitute=substitute, profile=profile, errors=errors,
                         detect_utf8=detect_utf8, chunk=chunk, strict_mapping=strict_mapping)


def _detect_file(path, *, extended=EXTENDED_DEFAULT, detect_utf8=True, chunk=FILE_CHUNK,
                 batch=False) -> FileResult:
    path = os.fspath(path)
    fd = _open_source(path, batch)
    try:
        code, read, ended, end_at = _zuv._check_fd(fd, extended, detect_utf8, chunk, path)
    finally:
        os.close(fd)
    return FileResult(code, read, 0, ended, end_at if ended else None)


def detect_file(path, *, extended: bool = EXTENDED_DEFAULT, detect_utf8: bool = True,
                chunk: int = FILE_CHUNK) -> FileResult:
    """The encoding of the file's text, as detect() would find it on the
    whole file: the one convert_file() and decode() take it to be in.

    The text is converted in chunks, as convert_file() reads it, and the
    output dropped; it is read to its end (or the NUL or 0xFF that ends
    it), since a later line can still change the answer.  Raises OSError
    (with the path) when the file cannot be read."""
    return _detect_file(path, extended=extended, detect_utf8=detect_utf8, chunk=chunk)


# ---------------------------------------------------------------- codecs

CODEC_PREFIX = "zuv-"


def _canonical(name: str) -> str:
    """A name as codecs hands it to a search function: lower case, every
    character other than a letter, digit or '.' an underscore."""
    return "".join(c if c.isalnum() or c == "." else "_" for c in name.lower())


def _codec_table() -> dict:
    """Codec name -> (name, profile): "zuv-" and every name of the library's
    table, and the same with "-jis" (jis profile) or "-whatwg".  Of the JIS
    pairs only those that start with B: codecs makes '@' and '+' the same
    as other characters."""
    names = []
    for name, roles in _zuv._names():
        names.append(name)
        if roles & _zuv.NAME_PAIR:
            names += [name + "B" + k for k in "BJH"]
    table = {}
    for name in names:
        base = CODEC_PREFIX + name
        for suffix, profile in (("", "whatwg"), ("-jis", "jis"), ("-whatwg", "whatwg")):
            table.setdefault(_canonical(base + suffix), (name, profile))
    return table


_codecs_by_name = None


def _errors(errors: str) -> str:
    return "ncr" if errors == "xmlcharrefreplace" else errors


def _codec_info(codec: str, name: str, profile: str) -> codecs.CodecInfo:
    # A JIS codec writes RFC 1468's ESC $ B / ESC ( B unless it names a
    # pair, and reads any.  The name goes to the library as it is: a label
    # reads its encoding exactly, zuv's own names keep their rules.
    in_name = out_name = name
    if _zuv._name_roles(name) & _zuv.NAME_PAIR:
        out_name = name + "BB"
    elif not _zuv._name_roles(name) & _zuv.NAME_INPUT:
        in_name = name[:-2]  # a JIS stem and its pair

    # UTF-16 writes a byte order mark before its first character: a chunk
    # after one that did drops its own.
    marked = _canonical(name) in ("utf_16", "utf16")

    def enc(text, errors="strict"):
        return encode(text, out_name, profile=profile, errors=_errors(errors)), len(text)

    def dec(data, errors="strict"):
        return decode(data, in_name, profile=profile, errors=errors), len(data)

    def chunk(text, errors, first):
        data = encode(text, out_name, profile=profile, errors=_errors(errors))
        return data if first or not marked else data[2:]

    class IncrementalEncoder(codecs.IncrementalEncoder):
        """Each chunk encoded whole: a JIS chunk ends in ASCII."""

        def __init__(self, errors="strict"):
            super().__init__(errors)
            self._first = True

        def encode(self, text, final=False):
            data = chunk(text, self.errors, self._first)
            self._first = self._first and not data
            return data

        def reset(self):
            self._first = True

        def getstate(self):
            return 0 if self._first else 1

        def setstate(self, state):
            self._first = not state

    class IncrementalDecoder(codecs.IncrementalDecoder):
        """The library's stream, as Converter: the same text however it is
        split, decode()'s but for UTF-8 detection, which takes UTF-8 once
        8 KiB of lines are valid UTF-8 (decode() sees the whole text).
        Lines are held until the stream can tell their reading.  tell() and
        seek() work at the start of a text only (its state is not something
        getstate() can hand back)."""

        def __init__(self, errors="strict"):
            super().__init__(errors)
            self._d = _zuv._Decoder(in_name, profile, errors, EXTENDED_DEFAULT)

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

    class StreamWriter(codecs.StreamWriter):
        """Each write() encoded whole, as encode() would it (JIS ends in ASCII)."""

        def __init__(self, stream, errors="strict"):
            super().__init__(stream, errors)
            self._first = True

        def encode(self, text, errors="strict"):
            data = chunk(text, errors, self._first)
            self._first = self._first and not data
            return data, len(text)

        def reset(self):
            super().reset()
            self._first = True

    class StreamReader(codecs.StreamReader):
        """Reads through the incremental decoder: whatever the read sizes,
        the text is the incremental decoder's of the whole stream."""

        def __init__(self, stream, errors="strict"):
            super().__init__(stream, errors)
            self._decoder = IncrementalDecoder(errors)
            self._error = None

        def read(self, size=-1, chars=-1, firstline=False):
            # codecs.StreamReader.read, with the decoder told where the
            # bytes end (it holds lines back, which the base class would
            # never ask for).  On a decoding error readline() (firstline)
            # first gives the whole lines before it, then raises.
            if self.linebuffer:
                self.charbuffer = "".join(self.linebuffer)
                self.linebuffer = None
            if chars < 0:
                chars = size
            while chars < 0 or len(self.charbuffer) < chars:
                if self._error is not None:  # once the text before it is read
                    if self.charbuffer:
                        break
                    error, self._error = self._error, None
                    raise error
                data = self.stream.read() if size < 0 else self.stream.read(size)
                try:
                    self.charbuffer += self._decoder.decode(data, final=not data)
                except UnicodeDecodeError as e:
                    before = getattr(e, "_zuv_decoded", "")
                    if not firstline or before.splitlines(True) == before.splitlines():
                        raise  # no line ends before the error
                    self.charbuffer += before
                    self._error = e
                    break
                if not data:
                    break
            if chars < 0:
                result, self.charbuffer = self.charbuffer, ""
            else:
                result, self.charbuffer = self.charbuffer[:chars], self.charbuffer[chars:]
            return result

        def reset(self):
            super().reset()
            self._decoder.reset()
            self._error = None

    return codecs.CodecInfo(enc, dec, incrementalencoder=IncrementalEncoder,
                            incrementaldecoder=IncrementalDecoder, streamreader=StreamReader,
                            streamwriter=StreamWriter, name=codec)


def _search(codec: str):
    found = _codecs_by_name.get(_canonical(codec))
    if found is None:
        return None
    return _codec_info(codec, *found)


def register() -> None:
    """Makes zuv's encodings Python codecs, "zuv-" and any name zuv takes
    (letter case ignored), "-jis" added for the jis profile: zuv-auto,
    zuv-shift_jis, zuv-sjis, zuv-cp932, zuv-euc-jp, zuv-iso-2022-jp,
    zuv-jis8, zuv-dec, zuv-utf-8, zuv-euc-jp-jis, ...  A label's codec
    (zuv-shift_jis, zuv-cp932, zuv-euc-jp, zuv-iso-2022-jp, zuv-utf-8)
    reads exactly its encoding; zuv-auto detects, and zuv's own names keep
    their rules (zuv-euc is zuv-auto; zuv-sjis, zuv-dec and zuv-jis8
    detect until a line with 8-bit bytes decides).  Decoding as decode(),
    encoding as encode() (a name only zuv reads, such as zuv-auto, cannot
    encode: ValueError), with incremental coders and the stream
    readers and writers of codecs.open(), codecs.getreader() and
    codecs.getwriter().  A decoding error found after the call that gave
    its bytes is reported on the bytes the decoder holds and the chunk.
    Registering again does nothing."""
    global _codecs_by_name
    if _codecs_by_name is None:
        _codecs_by_name = _codec_table()
        codecs.register(_search)
