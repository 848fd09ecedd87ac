"""Throughput of the zuv package against Python's own codecs, the cost of a
call on a short text, and zuv.dask over a collection of files.

    build/python-venv/bin/python python/bench.py [--size MB] [--files N]
                                               [--file-mb MB] [--tmp DIR]

The zuv.dask run writes its collection (--files x --file-mb, 1 GB by
default) and the outputs under --tmp: on a slow disk the writes, not the
workers, set the pace, so a tmpfs such as /dev/shm shows how the
conversion itself scales.

Texts come from the corpus (../shared/corpus, or ZUV_CORPUS) when present,
else from samples/.  Ratios are within this run.
"""

import argparse
import os
import pathlib
import shutil
import statistics
import sys
import tempfile
import threading
import time
import timeit

# The installed package, not its sources beside this script.
sys.path = [p for p in sys.path if os.path.abspath(p or ".") != os.path.dirname(__file__)]
import zuv  # noqa: E402

REPO = pathlib.Path(__file__).resolve().parents[1]
CORPUS = pathlib.Path(os.environ.get("ZUV_CORPUS", REPO.parent / "shared" / "corpus"))


def seed(kind):
    """Shift_JIS text of the kind: "dense" Japanese or "ascii" (mostly ASCII)."""
    big = CORPUS / "big" / ("%s-1M.SHIFT_JIS.txt" % kind)
    if big.exists():
        return big.read_bytes()
    euc = (REPO / "samples" / "sample.euc.txt").read_bytes()
    sjis = zuv.convert(euc, "SJIS", "EUC")
    if kind == "ascii":
        return (b"The quick brown fox jumps over the lazy dog; 0123456789.\n" * 20 + sjis)
    return sjis


def grow(data, size):
    reps = size // len(data) + 1
    return (data * reps)[:size].rsplit(b"\n", 1)[0] + b"\n"


def best(f, repeat):
    times = []
    for _ in range(repeat):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return min(times)


def texts(size_mb):
    """(kind, Shift_JIS text of size_mb, its MB) of each kind."""
    for kind in ("dense", "ascii"):
        sjis = grow(seed(kind), size_mb << 20)
        yield kind, sjis, len(sjis) / 1e6


def compare(kind, mb, rows, their_runs, width):
    """A line per (name, ours, theirs) of rows: MB/s of each, best of
    runs, and the ratio."""
    for name, ours, theirs in rows:
        a = mb / best(ours, 3)
        b = mb / best(theirs, their_runs)
        print("  %-6s %-*s zuv %8.0f   Python %6.0f   x%.1f" % (kind, width, name, a, b, a / b))


def throughput(size_mb):
    print("== %d MB, legacy to legacy (MB/s, best of runs; ratio zuv / Python)" % size_mb)
    for kind, sjis, mb in texts(size_mb):
        euc = zuv.convert(sjis, "EUC", "SJIS")
        rows = [
            ("SJIS->EUC", lambda: zuv.convert(sjis, "EUC", "SJIS"),
             lambda: sjis.decode("shift_jis", "replace").encode("euc_jp", "replace")),
            ("EUC->SJIS", lambda: zuv.convert(euc, "SJIS", "EUC"),
             lambda: euc.decode("euc_jp", "replace").encode("shift_jis", "replace")),
            ("AUTO->EUC", lambda: zuv.convert(sjis, "EUC"),
             lambda: sjis.decode("cp932", "replace").encode("euc_jp", "replace")),
            ("detect", lambda: zuv.detect(sjis), lambda: sjis.decode("cp932", "replace")),
        ]
        compare(kind, mb, rows, 1, 10)


def decode_throughput(size_mb):
    print("== %d MB, to str (MB/s of input, best of runs; ratio zuv / Python)" % size_mb)
    for kind, sjis, mb in texts(size_mb):
        utf8 = zuv.convert(sjis, "UTF-8", "SJIS")
        euc = zuv.convert(sjis, "EUC", "SJIS")
        rows = [
            ("decode SJIS", lambda: zuv.decode(sjis, "SJIS"), lambda: sjis.decode("cp932")),
            ("decode AUTO", lambda: zuv.decode(sjis), lambda: sjis.decode("cp932")),
            ("decode EUC", lambda: zuv.decode(euc, "EUC-JP"), lambda: euc.decode("euc_jp")),
            ("SJIS->UTF-8", lambda: zuv.convert(sjis, "UTF-8", "SJIS"),
             lambda: sjis.decode("cp932").encode()),
            ("encode SJIS", lambda: zuv.encode(text, "SJIS"), lambda: text.encode("cp932")),
        ]
        text = utf8.decode()
        compare(kind, mb, rows, 2, 12)


def short_call():
    text = "東京都千代田区、ｶﾀｶﾅ 日本語。".encode("cp932").ljust(39, b"a") + b"\n"
    n = 200000
    cases = [
        ("zuv.convert(t, 'EUC', 'SJIS')", lambda: zuv.convert(text, "EUC", "SJIS")),
        ("zuv.convert(t, 'EUC')", lambda: zuv.convert(text, "EUC")),
        ("zuv.detect(t)", lambda: zuv.detect(text)),
        ("zuv.decode(t, 'SJIS')", lambda: zuv.decode(text, "SJIS")),
        ("zuv.decode(t)", lambda: zuv.decode(text)),
        ("t.decode('cp932')", lambda: text.decode("cp932")),
        ("t.decode('cp932').encode('euc_jp')",
         lambda: text.decode("cp932").encode("euc_jp", "replace")),
    ]
    print("== a %d-byte text (ns per call, median of 5)" % len(text))
    for name, f in cases:
        t = statistics.median(timeit.repeat(f, number=n, repeat=5)) / n * 1e9
        print("  %-38s %7.0f" % (name, t))


def threads(size_mb):
    data = grow(seed("dense"), size_mb << 20)
    parts = 4
    piece = len(data) // parts
    chunks = [data[i * piece:(i + 1) * piece] for i in range(parts)]
    one = best(lambda: [zuv.convert(c, "EUC", "SJIS") for c in chunks], 3)

    def together():
        ts = [threading.Thread(target=zuv.convert, args=(c, "EUC", "SJIS")) for c in chunks]
        for t in ts:
            t.start()
        for t in ts:
            t.join()

    four = best(together, 3)
    print("== %d MB dense SJIS->EUC in %d pieces: 1 thread %.0f MB/s, %d threads %.0f MB/s "
          "(x%.1f)" % (size_mb, parts, len(data) / 1e6 / one, parts, len(data) / 1e6 / four,
                       one / four))


def dask_files(n_files, file_mb, tmp_dir=None):
    try:
        import distributed
    except ImportError:
        print("== zuv.dask: distributed is not installed")
        return
    import zuv.dask

    tmp = pathlib.Path(tempfile.mkdtemp(prefix="zuv-bench-", dir=tmp_dir))
    try:
        dense, ascii_ = seed("dense"), seed("ascii")
        for i in range(n_files):
            (tmp / "in").mkdir(exist_ok=True)
            (tmp / "in" / ("f%03d.txt" % i)).write_bytes(grow(dense if i % 2 else ascii_,
                                                              file_mb << 20))
        total = sum(p.stat().st_size for p in (tmp / "in").iterdir()) / 1e6
        print("== zuv.dask.convert_files, %d files, %.0f MB (MB/s; the cluster is up before "
              "the clock starts)" % (n_files, total))
        t = best(lambda: zuv.dask.convert_files(str(tmp / "in" / "*.txt"), tmp / "out", "EUC"), 2)
        print("  in process (threads)   %7.0f" % (total / t))
        for workers in (1, 2, 4):
            with distributed.LocalCluster(n_workers=workers, threads_per_worker=1,
                                          processes=True, dashboard_address=None) as cluster, \
                    distributed.Client(cluster) as client:
                run = lambda: zuv.dask.convert_files(str(tmp / "in" / "*.txt"), tmp / "out",
                                                     "EUC", client=client)
                rows = run()
                assert not [r for r in rows if r["error"]], rows
                t = best(run, 2)
                print("  %d worker%s              %7.0f" % (workers, " " if workers == 1 else "s",
                                                           total / t))
    finally:
        shutil.rmtree(tmp)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--size", type=int, default=128, help="MB of text for the throughput runs")
    ap.add_argument("--files", type=int, default=128, help="files for zuv.dask")
    ap.add_argument("--file-mb", type=int, default=8, help="MB per file for zuv.dask")
    ap.add_argument("--tmp", help="folder for zuv.dask's files (default: the system's)")
    ap.add_argument("--only", choices=["throughput", "decode", "short", "threads", "dask"],
                    help="one part of the benchmark")
    a = ap.parse_args()
    print("zuv %s, text from %s" % (zuv.__version__,
                                   "the corpus" if (CORPUS / "big").is_dir() else "samples/"))
    parts = {
        "throughput": lambda: throughput(a.size),
        "decode": lambda: decode_throughput(a.size),
        "short": short_call,
        "threads": lambda: threads(a.size),
        "dask": lambda: dask_files(a.files, a.file_mb, a.tmp),
    }
    for name, part in parts.items():
        if a.only in (None, name):
            part()


if __name__ == "__main__":
    main()
