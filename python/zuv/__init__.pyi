import mmap
import os
from typing import Optional, Tuple, Union


# Any contiguous bytes-like object: bytes, bytearray, memoryview, mmap, ...
BytesLike = Union[bytes, bytearray, memoryview, mmap.mmap]
StrPath = Union[str, "os.PathLike[str]"]

CODE_ASCII: int
CODE_JIS: int
CODE_EUC: int
CODE_DEC: int
CODE_SJIS: int
CODE_JIS8: int
CODE_UNKNOWN: int
CODE_UTF8: int
CODE_UTF16LE: int
CODE_UTF16BE: int
FILE_CHUNK: int
CODEC_PREFIX: str
# The default of every extended option (True, as in the zuv command).
EXTENDED_DEFAULT: bool

class ConversionError(ValueError):
    """errors="strict" met invalid input or a character without a form in
    the output: start and end are its byte offsets in the input."""
    start: int
    end: int
__version__: str

# profile: "whatwg" or "jis", strict_mapping the profile's standard encoder
# only (see the package's docstring); errors: "replace", "strict", "ignore",
# "question", "ncr", "geta" (convert), as the package's docstring says.  The boolean options
# take True, False, 1 or 0 (anything else: ValueError naming the option);
# extended defaults to EXTENDED_DEFAULT.  Names are the library's: zuv's own
# keep their rules (AUTO and EUC detect), a label (Shift_JIS, cp932, euc-jp,
# iso-2022-jp, ...) reads exactly its encoding, each invalid sequence one
# error; an unknown name is a ValueError showing it whole and listing the
# valid ones.
def convert(data: BytesLike, to: str, frm: str = "AUTO", *, extended: bool = True,
            no_kana: bool = False, substitute: bool = False, profile: str = "whatwg",
            errors: str = "replace", detect_utf8: bool = True,
            strict_mapping: bool = False) -> bytes:
    """Converts data from the encoding frm to `to`: exactly the bytes of
    ZUV_convert_opt.  ValueError for an unknown name; ConversionError for
    errors="strict" when a character cannot be converted."""

def convert_result(data: BytesLike, to: str, frm: str = "AUTO", *, extended: bool = True,
                   no_kana: bool = False, substitute: bool = False, profile: str = "whatwg",
                   errors: str = "replace", detect_utf8: bool = True,
                   strict_mapping: bool = False) -> Tuple[bytes, int]:
    """As convert(); (bytes, result code), the code a CODE_ value."""

def decode(data: BytesLike, encoding: str = "AUTO", *, profile: str = "whatwg",
           errors: str = "strict", extended: bool = True) -> str:
    """data's text as a str (UTF-8, and UTF-16 by its byte order mark,
    detected with AUTO; a label such as "shift_jis", "euc-jp" or "utf-16le"
    read exactly).  errors "strict" raises
    UnicodeDecodeError at the first invalid or unmapped sequence (start the
    library's offset, end past the bytes it replaces together), "replace"
    writes U+FFFD for each.  NUL bytes are kept; a 0xFF byte is an error."""

def encode(text: str, encoding: str, *, profile: str = "whatwg",
           errors: str = "strict", strict_mapping: bool = False) -> bytes:
    """text in the encoding.  errors "strict" raises UnicodeEncodeError,
    naming the encoding, at the first character without a form or run of
    lone surrogates; "replace" (geta mark), "question", "ncr".  JIS output
    ends in ASCII."""

def register() -> None:
    """Registers the codecs "zuv-NAME" and "zuv-NAME-jis" for every name zuv
    takes (zuv-auto, zuv-shift_jis, zuv-euc-jp, zuv-iso-2022-jp, ...), with
    incremental coders and stream readers and writers (codecs.open).  A
    label's codec reads exactly its encoding; zuv-auto and zuv's own names
    (zuv-sjis, zuv-euc, ...) keep their rules."""

def detect(data: BytesLike, *, extended: bool = True, detect_utf8: bool = True) -> str:
    """The standard name of data's encoding: "ASCII", "ISO-2022-JP",
    "EUC-JP", "DEC", "SHIFT_JIS", "ISO-2022-JP-JIS8", "UTF-8", "UTF-16LE",
    "UTF-16BE" (by a byte order mark) or "UNKNOWN"."""

def detect_code(data: BytesLike, *, extended: bool = True, detect_utf8: bool = True) -> int:
    """data's encoding as a CODE_ value."""

def code_name(code: int) -> str:
    """zuv's name of a CODE_ value, the library's: "ASCII", "JIS", "EUC",
    "DEC", "SJIS", "JIS8", "UNKNOWN", "UTF-8", "UTF-16LE", "UTF-16BE".
    ValueError for any other
    value."""

def standard_name(code: int) -> str:
    """The name detect() gives for a CODE_ value.  ValueError for any other."""

class Converter:
    """An incremental conversion: the output of all feed() calls and of
    finish() is the same however the text is split, and it is convert()'s
    of the whole text but for UTF-8 detection, which takes UTF-8 once 8 KiB
    of lines from the first 8-bit byte on are valid UTF-8 (convert() sees
    the whole text).  Lines are held until their reading is known."""

    def __init__(self, to: str, frm: str = "AUTO", *, extended: bool = True,
                 no_kana: bool = False, substitute: bool = False, profile: str = "whatwg",
                 errors: str = "replace", detect_utf8: bool = True,
                 strict_mapping: bool = False) -> None: ...
    def feed(self, chunk: BytesLike) -> bytes:
        """Takes the next chunk; the output it completes.  ValueError after finish()."""
    def finish(self) -> bytes:
        """Ends the text; the rest of the output.  Later calls return b""."""
    @property
    def result(self) -> Optional[int]:
        """The result code once finish() is done, else None."""
    def info(self) -> dict:
        """offset, ended, end_at, decided, decided_at, replaced,
        first_replaced, stopped of the stream."""

class FileResult:
    code: int
    bytes_in: int
    bytes_out: int
    ended: bool
    end_at: Optional[int]
    def __init__(self, code: int, bytes_in: int, bytes_out: int, ended: bool,
                 end_at: Optional[int]) -> None: ...
    @property
    def encoding(self) -> str: ...

def convert_file(src_path: StrPath, dst_path: StrPath, to: str, frm: str = "AUTO", *,
                 extended: bool = True, no_kana: bool = False, substitute: bool = False,
                 profile: str = "whatwg", errors: str = "replace", detect_utf8: bool = True,
                 chunk: int = ..., strict_mapping: bool = False) -> FileResult:
    """Converts a file in bounded memory.  A regular dst_path is replaced
    atomically, keeping its owner, group and mode (a symbolic link is
    followed); a device, FIFO or /dev/fd/N name is written to directly.
    OSError for a dangling link or a file with other hard links;
    ConversionError when dst_path is the input's file and its text ends
    early (it is left as it was)."""

def detect_file(path: StrPath, *, extended: bool = True, detect_utf8: bool = True,
                chunk: int = ...) -> FileResult:
    """The encoding convert_file() and decode() take a file's text to be in,
    as detect() finds it on the whole text; the file is read to its end."""
