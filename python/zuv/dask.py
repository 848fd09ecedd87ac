"""Detection and conversion of many files, on a Dask ``distributed`` cluster
or in this process.

    from distributed import Client
    import zuv.dask

    table = zuv.dask.detect_files("mail/**/*.txt")                  # in process
    table = zuv.dask.convert_files("mail/*.txt", "out", "SJIS",
                                   client=Client("tcp://host:8786"))
    table.frame                                                      # pandas, if any

Each file is one task, handled by zuv.detect_file() or zuv.convert_file() in
bounded memory: workers need the zuv package and the paths (a shared file
system).  One file's failure never stops the others: its row has the error.
Only regular files are read (a FIFO, a device or a socket gets an error row,
and is not opened in a way that waits).
"""

import collections
import concurrent.futures
import fnmatch
import glob
import os
from typing import Iterable, List, Optional, Union

import zuv

__all__ = ["Table", "detect_files", "convert_files"]

COLUMNS = ["path", "encoding", "code", "bytes_in", "bytes_out", "ended", "end_at", "output",
           "error"]


class Table(list):
    """The rows (dicts with the keys of COLUMNS), one per file, in the order
    of the paths; ``frame`` is the same as a pandas DataFrame, or None when
    pandas cannot be imported."""

    @property
    def frame(self):
        try:
            import pandas
        except ImportError:
            return None
        return pandas.DataFrame(list(self), columns=COLUMNS)

    def errors(self) -> List[dict]:
        return [row for row in self if row["error"] is not None]


def _entries(folder: str) -> list:
    try:
        with os.scandir(folder or os.curdir) as it:
            return list(it)
    except OSError:
        return []


def _is_dir(entry, follow: bool) -> bool:
    try:
        return entry.is_dir(follow_symlinks=follow)
    except OSError:
        return False


def _below(folder: str, files: bool) -> List[str]:
    """folder and the folders below it (with files: their other entries
    too), as ``**`` matches them: hidden names left out, and symbolic links
    to folders not followed, so that a link to a folder above is no loop."""
    found, todo = [folder], [folder]
    while todo:
        parent = todo.pop()
        for e in _entries(parent):
            if e.name.startswith("."):
                continue
            path = os.path.join(parent, e.name)
            if _is_dir(e, False):
                found.append(path)
                todo.append(path)
            elif files:
                found.append(path)
    return found


def _glob(pattern: str) -> List[str]:
    """The paths pattern matches, as glob.glob(pattern, recursive=True)
    finds them but for ``**``, which does not follow symbolic links to
    folders."""
    drive, rest = os.path.splitdrive(pattern)
    parts = [p for p in rest.split(os.sep) if p]
    parts = [p for i, p in enumerate(parts) if not (p == "**" and i and parts[i - 1] == "**")]
    current = [drive + os.sep if rest.startswith(os.sep) else drive]
    for i, part in enumerate(parts):
        last = i == len(parts) - 1
        found = []
        for folder in current:
            if part == "**":
                found += _below(folder, last)
            elif glob.has_magic(part):
                for e in _entries(folder):
                    if (part.startswith(".") or not e.name.startswith(".")) and \
                            fnmatch.fnmatch(e.name, part) and (last or _is_dir(e, True)):
                        found.append(os.path.join(folder, e.name))
            else:
                path = os.path.join(folder, part)
                if os.path.lexists(path) if last else os.path.isdir(path):
                    found.append(path)
        current = found
    return list(dict.fromkeys(p for p in current if p))


def _paths(paths_or_glob) -> List[str]:
    if isinstance(paths_or_glob, (str, os.PathLike)):
        pattern = os.fsdecode(os.fspath(paths_or_glob))
        if glob.has_magic(pattern):
            return sorted(p for p in _glob(pattern) if not os.path.isdir(p))
        return [pattern]
    return [os.fspath(p) for p in paths_or_glob]


def _row(path, output=None, result=None, error=None) -> dict:
    return {
        "path": path,
        "encoding": result.encoding if result else None,
        "code": result.code if result else None,
        "bytes_in": result.bytes_in if result else None,
        "bytes_out": result.bytes_out if result else None,
        "ended": result.ended if result else None,
        "end_at": result.end_at if result else None,
        "output": output,
        "error": error,
    }


def _message(e: BaseException) -> str:
    return "%s: %s" % (type(e).__name__, e)


def _detect_one(path: str, extended: bool) -> dict:
    try:
        return _row(path, result=zuv._detect_file(path, extended=extended, batch=True))
    except Exception as e:
        return _row(path, error=_message(e))


def _convert_one(path: str, out_path: str, refused: Optional[str], to: str, frm: str,
                 options: dict) -> dict:
    if refused is not None:
        return _row(path, out_path, error=refused)
    try:
        os.makedirs(os.path.dirname(out_path) or ".", exist_ok=True)
        return _row(path, out_path, zuv._convert_file(path, out_path, to, frm, batch=True,
                                                      **options))
    except Exception as e:
        return _row(path, out_path, error=_message(e))


def _file_key(path: str):
    """The same for two names of one file: its device and inode, or for a
    name that is no file (yet) the path with every link resolved."""
    try:
        st = os.stat(path)
        return (st.st_dev, st.st_ino)
    except OSError:
        return os.path.realpath(path)


def _refusals(paths: List[str], outputs: List[str]) -> List[Optional[str]]:
    """Why each output must not be written, or None: it is the file of
    another input, which it would replace before or while that is read, or
    more inputs than one would write it.  An output that is its own input
    only is converted in place."""
    inputs = collections.defaultdict(list)
    for i, path in enumerate(paths):
        inputs[_file_key(path)].append(i)
    keys = [_file_key(out) for out in outputs]
    writers = collections.defaultdict(list)
    for i, key in enumerate(keys):
        writers[key].append(i)
    refused = []
    for i, key in enumerate(keys):
        other = [j for j in inputs.get(key, ()) if j != i]
        both = [j for j in writers[key] if j != i]
        if other:
            refused.append("not written: the output %r is the input %r" % (outputs[i],
                                                                           paths[other[0]]))
        elif both:
            refused.append("not written: the output %r is also that of %r" % (outputs[i],
                                                                              paths[both[0]]))
        else:
            refused.append(None)
    return refused


def _outputs(paths: List[str], out_dir: str) -> List[str]:
    """Output paths that keep the inputs' layout below their common folder,
    so that files of the same name in different folders stay apart."""
    if not paths:
        return []
    absolute = [os.path.abspath(p) for p in paths]
    root = os.path.commonpath([os.path.dirname(p) for p in absolute])
    return [os.path.join(out_dir, os.path.relpath(p, root)) for p in absolute]


def _run(client, fn, paths: List[str], *columns) -> Table:
    """fn(path, *column values) per path, on the cluster or in threads (the
    file functions release the GIL)."""
    args = [list(c) for c in columns]
    if client is None:
        workers = min(len(paths), os.cpu_count() or 1) or 1
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            return Table(pool.map(fn, paths, *args))
    owned = None
    if isinstance(client, str):
        from distributed import Client

        client = owned = Client(client)
    try:
        futures = client.map(fn, paths, *args, pure=False)
        rows = Table()
        for path, future in zip(paths, futures):
            try:
                rows.append(future.result())
            except Exception as e:  # a worker lost, the task not run
                rows.append(_row(path, error=_message(e)))
        return rows
    finally:
        if owned is not None:
            owned.close()


def detect_files(paths_or_glob: Union[str, os.PathLike, Iterable], *, client=None,
                 extended: bool = zuv.EXTENDED_DEFAULT) -> Table:
    """The encoding of each file (zuv.detect_file()), as a Table.

    paths_or_glob: a path, a glob pattern or paths.  A pattern matches as
    glob.glob(recursive=True) does, hidden names left out, but ``**`` does
    not follow symbolic links to folders (a link may lead back up).
    client: a distributed.Client, or a scheduler address such as
    "tcp://host:8786" (a client is made for the call); None runs in this
    process, with the same results.
    """
    paths = _paths(paths_or_glob)
    return _run(client, _detect_one, paths, [extended] * len(paths))


def convert_files(paths_or_glob: Union[str, os.PathLike, Iterable], out_dir, to: str,
                  frm: str = "AUTO", *, client=None, extended: bool = zuv.EXTENDED_DEFAULT,
                  no_kana: bool = False, substitute: bool = False) -> Table:
    """Converts each file (zuv.convert_file()) into out_dir, keeping the
    files' layout below their common folder; a Table, whose "output" column
    gives each output path.  Names and options as for zuv.convert()
    (an unknown name raises ValueError at once); client as for
    detect_files().

    Each output is written as zuv.convert_file() writes it; out_dir may be
    the inputs' folder, converting them in place.  An input is never
    replaced by part of it: when the output is the input itself and its
    text ends early at a NUL or 0xFF byte, the row has the error and the
    file is left as it was.  An output that is the file of another input,
    or that more than one input would write, is not written at all (the
    row says why), so that no task replaces a file another reads or
    writes."""
    zuv.Converter(to, frm, extended=extended, no_kana=no_kana, substitute=substitute)
    paths = _paths(paths_or_glob)
    out_dir = os.fspath(out_dir)
    options = {"extended": extended, "no_kana": no_kana, "substitute": substitute}
    n = len(paths)
    outputs = _outputs(paths, out_dir)
    return _run(client, _convert_one, paths, outputs, _refusals(paths, outputs), [to] * n,
                [frm] * n, [options] * n)
