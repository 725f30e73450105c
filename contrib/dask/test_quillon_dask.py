#!/usr/bin/env python3
"""The cluster driver against quillon-batch on the same files: byte-identical output and the same
exit status, on a LocalCluster of three worker processes reached by its scheduler address; and on
clusters of its own whose workers are killed under it.

    test_quillon_dask.py QUILLON_BATCH QUILLON_GEN DATA_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import quillon_dask  # noqa: E402

# Definitions in code page 932 bytes: every kind, a sort in the middle and one after it, a sort
# first, and a step that fails (the driver then hands the file to one quillon-batch).
DEFINITIONS = {
    "nosort": b"1,0,0,All,,,\r\n4,0,2,6,-|\x81\x7c,,\r\n6,0,0,2,\x93\x63,,\r\n",
    "two_sorts": b"1,0,0,All,,,\r\n5,0,16,\"2\",,,\r\n"
                 b"4,0,0,2,(\x93\x63)\x92\x86|\x8d\xb2,<$1>,\r\n5,0,0,-4,,,\r\n"
                 b"6,0,4,2,^<,,\r\n1,4,0,All,,,\r\n",
    "sort_first": b"5,0,16,\"4,-2\",,,\r\n3,0,0,All,SpKanji.txt,,\r\n",
    "bad_step": b"1,0,0,All,,,\r\n4,0,0,2,(a,,\r\n",
}


# A stand-in for quillon-batch that kills the worker running it (its parent process) on its first
# `kills` runs over a range, then runs the real program: a worker lost in the middle of a task.
KILLER = """#!{python}
import os, signal, sys
if sys.argv[-1] == "-":
    for i in range({kills}):
        try:
            os.close(os.open(os.path.join({marks!r}, "kill-%d" % i),
                             os.O_CREAT | os.O_EXCL | os.O_WRONLY))
        except FileExistsError:
            continue
        os.kill(os.getppid(), signal.SIGKILL)
        sys.exit(70)
os.execv({batch!r}, [{batch!r}, *sys.argv[1:]])
"""


def killed_workers(batch, work):
    """The driver run as a user runs it, on a cluster of its own whose workers die under it: one
    death is retried and the output is quillon-batch's; deaths on every try end in one line and
    status 2, with no output file and no temporary file left."""
    failures = 0
    subprocess.run([batch, "--def", "nosort.def", "--output", "expected.csv", "data.csv"],
                   cwd=work, stderr=subprocess.DEVNULL, check=True)
    with open(os.path.join(work, "expected.csv"), "rb") as f:
        want = f.read()
    for kills, retries in ((1, 3), (1000, 1)):
        marks = tempfile.mkdtemp(dir=work)
        killer = os.path.join(work, "killer.py")
        with open(killer, "w") as f:
            f.write(KILLER.format(python=sys.executable, kills=kills, marks=marks, batch=batch))
        os.chmod(killer, 0o755)
        got_path = os.path.join(work, "killed.csv")
        done = subprocess.run(
            [sys.executable, os.path.join(HERE, "quillon_dask.py"), "--def", "nosort.def",
             "--local-workers", "2", "--quillon-batch", killer, "--workdir", work,
             "--ranges", "4", "--retries", str(retries), "--output", "killed.csv", "data.csv"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=600, check=False)
        lines = done.stderr.strip().splitlines()
        left = [n for n in os.listdir(work) if n.startswith(".quillon-dask-")]
        if kills == 1:
            with open(got_path, "rb") as f:
                got = f.read()
            ok = done.returncode == 0 and got == want and not lines
            os.unlink(got_path)
        else:
            ok = (done.returncode == 2 and len(lines) == 1 and lines[0].startswith("quillon_dask:")
                  and not os.path.exists(got_path) and not left)
        if ok:
            print(f"ok   {kills} killed workers: status {done.returncode}")
        else:
            failures += 1
            print(f"FAIL {kills} killed workers: status {done.returncode}, messages:\n"
                  f"{done.stderr}")
        shutil.rmtree(marks)
    return failures


def main(batch, gen, data_dir):
    try:
        from distributed import LocalCluster
    except ImportError:
        print("Dask distributed is missing: scripts/install-deps.sh test installs it")
        return 1

    work = tempfile.mkdtemp(prefix="quillon-dask-test-")
    failures = 0
    try:
        for name in ("Itaiji.txt", "SpKanji.txt", "Default.def"):
            shutil.copy(os.path.join(data_dir, name), work)
        for name, text in DEFINITIONS.items():
            with open(os.path.join(work, name + ".def"), "wb") as f:
                f.write(text)
        subprocess.run([gen, "3000", os.path.join(work, "data.csv")], check=True)
        with open(os.path.join(work, "data.csv"), "rb") as f:
            records = f.read()
        # A header line, and a later record with more fields than any before it.
        with open(os.path.join(work, "ragged.csv"), "wb") as f:
            f.write(b"id,name\r\n" + records[:40000] + b"a,b,c,d,e,f,g,h,i,j,k\r\n"
                    + records[40000:90000] + b"\x1atrailing bytes\r\n")

        cluster = LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        try:
            cases = [(d, f, h) for d in ["Default", *DEFINITIONS]
                     for f, h in (("data.csv", False), ("ragged.csv", True))]
            for definition, data, header in cases:
                flags = ["--header"] if header else []
                expected = subprocess.run(
                    [batch, *flags, "--def", definition + ".def", "--output", "expected.csv",
                     data], cwd=work, stderr=subprocess.DEVNULL, check=False).returncode
                status = quillon_dask.main(
                    [*flags, "--def", definition + ".def", "--scheduler",
                     cluster.scheduler_address, "--quillon-batch", batch, "--workdir", work,
                     "--ranges", "7", "--output", "got.csv", data])
                with open(os.path.join(work, "expected.csv"), "rb") as f:
                    want = f.read()
                with open(os.path.join(work, "got.csv"), "rb") as f:
                    got = f.read()
                if got != want or status != expected:
                    failures += 1
                    print(f"FAIL {definition} {data}: status {status} (want {expected}), "
                          f"{len(got)} bytes (want {len(want)})")
                else:
                    print(f"ok   {definition} {data}: {len(got)} bytes, status {status}")
        finally:
            cluster.close()
        failures += killed_workers(batch, work)
        # The ranges themselves: whole lines, none empty, the header's range beyond it.
        for data, parts, header, want in (
                (b"h\r\na\r\r\nb\rc", 9, True, [(0, 5), (5, 7), (7, 9), (9, 10)]),
                (b"h\r\n", 4, True, [(0, 3)]),
                (b"", 3, False, [(0, 0)]),
                (b"a\r\nb\r\n", 5, False, [(0, 3), (3, 6)])):
            cuts = quillon_dask.line_ranges(data, parts, header)
            if cuts != want:
                failures += 1
                print(f"FAIL line_ranges {data!r}: {cuts}, want {want}")
    finally:
        shutil.rmtree(work)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
