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
"""

import concurrent.futures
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


def _paths(paths_or_glob) -> List[str]:
    if isinstance(paths_or_glob, (str, os.PathLike)):
        pattern = os.fspath(paths_or_glob)
        if glob.has_magic(pattern):
            return sorted(p for p in glob.glob(pattern, recursive=True) if not os.path.isdir(p))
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
        return _row(path, result=zuv.detect_file(path, extended=extended))
    except Exception as e:
        return _row(path, error=_message(e))


def _convert_one(path: str, out_path: str, to: str, frm: str, options: dict) -> dict:
    try:
        os.makedirs(os.path.dirname(out_path) or ".", exist_ok=True)
        return _row(path, out_path, zuv.convert_file(path, out_path, to, frm, **options))
    except Exception as e:
        return _row(path, out_path, error=_message(e))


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
                 extended: bool = False) -> Table:
    """The encoding of each file (zuv.detect_file()), as a Table.

    paths_or_glob: a path, a glob pattern (``**`` included) or paths.
    client: a distributed.Client, or a scheduler address such as
    "tcp://host:8786" (a client is made for the call); None runs in this
    process, with the same results.
    """
    paths = _paths(paths_or_glob)
    return _run(client, _detect_one, paths, [extended] * len(paths))


def convert_files(paths_or_glob: Union[str, os.PathLike, Iterable], out_dir, to: str,
                  frm: str = "AUTO", *, client=None, extended: bool = False,
                  no_kana: bool = False, substitute: bool = False) -> Table:
    """Converts each file (zuv.convert_file()) into out_dir, keeping the
    files' layout below their common folder; a Table, whose "output" column
    gives each written path.  Names and options as for zuv.convert()
    (an unknown name raises ValueError at once); client as for
    detect_files()."""
    zuv.Converter(to, frm, extended=extended, no_kana=no_kana, substitute=substitute)
    paths = _paths(paths_or_glob)
    out_dir = os.fspath(out_dir)
    options = {"extended": extended, "no_kana": no_kana, "substitute": substitute}
    n = len(paths)
    return _run(client, _convert_one, paths, _outputs(paths, out_dir), [to] * n, [frm] * n,
                [options] * n)
