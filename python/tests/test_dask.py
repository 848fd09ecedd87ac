import os
import threading

import pytest

import zuv
import zuv.dask
from conftest import TEXTS

distributed = pytest.importorskip("distributed")

NAMES = ["euc", "sjis-kana", "jis", "jis8", "nul-inside", "random"]


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster:
        with distributed.Client(cluster) as c:
            yield c


@pytest.fixture
def files(tmp_path):
    """Texts in two folders, one file name in both; a missing file and a
    folder among them."""
    paths = []
    for i, name in enumerate(NAMES):
        sub = tmp_path / "in" / ("a" if i % 2 else "b")
        sub.mkdir(parents=True, exist_ok=True)
        p = sub / ("same.txt" if i < 2 else name + ".txt")
        p.write_bytes(TEXTS[name])
        paths.append(str(p))
    bad = [str(tmp_path / "in" / "missing.txt"), str(tmp_path / "in" / "a")]
    return paths, bad


def test_cluster_is_in_process(client, files, tmp_path):
    good, bad = files
    paths = good[:3] + bad + good[3:]
    local = zuv.dask.detect_files(paths)
    remote = zuv.dask.detect_files(paths, client=client)
    assert remote == local
    for row, path in zip(local, paths):
        assert row["path"] == path
        if path in bad:
            assert row["error"] and row["encoding"] is None
        else:
            data = open(path, "rb").read()
            assert row["error"] is None
            assert row["encoding"] == zuv.detect(data) and row["code"] == zuv.detect_code(data)
    assert [r["path"] for r in local.errors()] == bad

    out_local = zuv.dask.convert_files(paths, tmp_path / "local", "SJIS")
    out_remote = zuv.dask.convert_files(paths, tmp_path / "remote", "SJIS", client=client)
    assert len(out_local) == len(out_remote) == len(paths)
    for a, b, path in zip(out_local, out_remote, paths):
        assert a["path"] == b["path"] == path
        assert {k: v for k, v in a.items() if k != "output"} == \
            {k: v for k, v in b.items() if k != "output"}
        if path in bad:
            assert a["error"] and b["error"]
            continue
        data = open(path, "rb").read()
        want, code = zuv.convert_result(data, "SJIS")
        assert open(a["output"], "rb").read() == open(b["output"], "rb").read() == want
        assert (a["code"], a["bytes_out"], a["encoding"]) == (code, len(want),
                                                              zuv.standard_name(code))
    # Same names in different folders stay apart.
    outputs = [r["output"] for r in out_local if r["error"] is None]
    assert len(set(outputs)) == len(outputs)


def test_glob_table_and_names(files, tmp_path):
    good, _ = files
    table = zuv.dask.detect_files(str(tmp_path / "in" / "**" / "*.txt"))
    assert sorted(r["path"] for r in table) == sorted(good)
    frame = table.frame
    pytest.importorskip("pandas")
    assert list(frame["path"]) == [r["path"] for r in table]
    assert list(frame.columns) == zuv.dask.COLUMNS
    with pytest.raises(ValueError):
        zuv.dask.convert_files(good, tmp_path / "x", "UTF-32")
    assert not os.path.exists(tmp_path / "x")


def _tree(root, files):
    for rel, data in files.items():
        p = root / rel
        p.parent.mkdir(parents=True, exist_ok=True)
        p.write_bytes(data)


def test_outputs_never_replace_inputs(tmp_path):
    euc, nul = TEXTS["euc"], b"abc\n\xa4\xa2\0 precious tail\n"
    _tree(tmp_path, {"in/x.txt": b"top\n", "in/sub/x.txt": euc, "in/nul.txt": nul})
    inp = tmp_path / "in"
    table = zuv.dask.convert_files(str(inp / "**" / "*.txt"), inp / "sub", "SJIS")
    rows = {os.path.relpath(r["path"], inp): r for r in table}
    # Its output is another input: not written, whatever the task order.
    assert "in/sub/x.txt" in rows["x.txt"]["error"]
    assert rows["sub/x.txt"]["error"] is None
    assert (inp / "sub" / "x.txt").read_bytes() == euc
    assert (inp / "sub" / "sub" / "x.txt").read_bytes() == TEXTS["sjis"]
    # In place: converted whole, or left as it was.
    table = zuv.dask.convert_files([inp / "nul.txt", inp / "sub" / "x.txt"], inp, "SJIS")
    assert "ends early at byte 6" in table[0]["error"] and table[1]["error"] is None
    assert (inp / "nul.txt").read_bytes() == nul
    assert (inp / "sub" / "x.txt").read_bytes() == TEXTS["sjis"]
    # Two inputs, one output: neither written.
    table = zuv.dask.convert_files([inp / "x.txt", str(inp) + "/./x.txt"], tmp_path / "out",
                                   "SJIS")
    assert all("also that of" in r["error"] for r in table)
    assert not (tmp_path / "out").exists()
    assert sorted(os.listdir(inp)) == ["nul.txt", "sub", "x.txt"]


@pytest.fixture
def fifo(tmp_path):
    """A FIFO among text files, with a writer ready: a read that waited for
    one would take its text instead of failing."""
    path = tmp_path / "in" / "fifo.txt"
    path.parent.mkdir(parents=True, exist_ok=True)
    os.mkfifo(path)
    done = threading.Event()

    def write():
        while not done.is_set():
            try:
                with open(path, "wb") as f:
                    f.write(b"from the writer\n")
            except OSError:
                pass

    t = threading.Thread(target=write, daemon=True)
    t.start()
    yield path
    done.set()
    os.close(os.open(path, os.O_RDONLY | os.O_NONBLOCK))  # lets an open writer go
    t.join()


def test_special_files_and_link_loops(tmp_path, fifo):
    _tree(tmp_path, {"in/a.txt": TEXTS["euc"], "in/sub/b.txt": TEXTS["sjis"],
                     "in/.hidden/c.txt": b"c\n"})
    inp = tmp_path / "in"
    (inp / "sub" / "up").symlink_to("..")
    want = sorted(str(p) for p in (inp / "a.txt", inp / "sub" / "b.txt", fifo))
    assert zuv.dask._paths(str(inp / "**" / "*.txt")) == want
    assert zuv.dask._paths(str(inp / "**")) == want
    assert zuv.dask._paths(str(inp / "sub" / "up" / "*.txt")) == [str(inp / "sub/up/a.txt"),
                                                                   str(inp / "sub/up/fifo.txt")]
    for table in (zuv.dask.detect_files(str(inp / "**" / "*.txt")),
                  zuv.dask.convert_files(str(inp / "**" / "*.txt"), tmp_path / "out", "UTF-8")):
        assert [r["path"] for r in table.errors()] == [str(fifo)]
        assert "FIFO" in table.errors()[0]["error"]
    assert not (tmp_path / "out" / "fifo.txt").exists()
    table = zuv.dask.detect_files(["/dev/null", inp])
    assert all(r["error"] for r in table), table
