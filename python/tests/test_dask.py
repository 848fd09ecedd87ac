import os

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
        zuv.dask.convert_files(good, tmp_path / "x", "UTF-16")
    assert not os.path.exists(tmp_path / "x")
