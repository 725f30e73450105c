#!/usr/bin/env python3
"""Runs a processing definition over a large file on a Dask cluster with quillon-batch.

The file is cut into ranges of whole input lines; each range goes through quillon-batch as a
filter on a worker, and the outputs are joined in order. A sort step is done by Dask: the steps
before it run on the ranges and write each record's encoded sort key, Dask sorts by (key, input
position), the records that repeat a key are dropped when the step asks, and the steps after it
run on the sorted records the same way. The steps themselves are always quillon-batch's.

    quillon_dask.py --def D.def [--sep comma|tab|line] [--header] [--scheduler ADDRESS |
                    --local-workers N] [--ranges N] [--quillon-batch PATH] --output OUT INPUT

Without --scheduler a LocalCluster of --local-workers processes is started on this machine. The
workers run quillon-batch in the current folder (or --workdir), which must hold the definition
and the files it names (Itaiji.txt, the kanji lists) on every worker.

Whatever quillon-batch reports on a range (a failing step, a file it cannot read) makes the
driver run the whole file through one quillon-batch instead, so messages and bytes are exactly
those of quillon-batch itself.

A task whose worker dies is run again by Dask, up to --retries times (default 3); when the
cluster still loses it, the whole run starts over, as often. When it still fails the driver
prints one line naming the reason and exits with status 2, and the output file is not touched:
it is only ever replaced whole, with the mode a new file gets. The messages of a cluster that
the driver starts itself (workers dying and restarting) are dropped unless --verbose is given.
"""

import argparse
import asyncio
import concurrent.futures
import logging
import os
import subprocess
import sys
import tempfile
import warnings

CR = 0x0D
LF = 0x0A
EOF_BYTE = 0x1A
SORT_KIND = 5
UNIQUE_FLAG = 16


class RangeFailed(Exception):
    """A quillon-batch run on a range did not end cleanly."""


def cluster_failures():
    """The exceptions by which a cluster tells that it lost a worker, a task or its data: a task
    retried too often on workers that died (KilledWorker), a future cancelled with its lost
    inputs, a connection that closed (an OSError)."""
    from distributed import KilledWorker

    return (KilledWorker, concurrent.futures.CancelledError, asyncio.CancelledError,
            asyncio.TimeoutError, OSError)


def line_ranges(data, parts, header):
    """Offsets (begin, end) of up to `parts` consecutive ranges of whole input lines of `data`.

    A line ends at CR, an LF right after it belongs to the line end; `data` is already cut at
    the first 0x1A. No range is empty, unless the data is (one empty range then); with a header
    the first range holds at least one line after it, since a range of the header alone would
    read as one empty record.
    """
    n = len(data)
    if n == 0:
        return [(0, 0)]
    floor = 0
    if header:
        cr = data.find(b"\r")
        floor = n if cr < 0 else cr + 1
    bounds = [0]
    for i in range(1, parts):
        target = max(n * i // parts, bounds[-1], floor)
        cr = data.find(b"\r", target)
        if cr < 0:
            break
        end = cr + 1
        if end < n and data[end] == LF:
            end += 1
        if end >= n:
            break
        if end > bounds[-1]:
            bounds.append(end)
    bounds.append(n)
    return [(bounds[i], bounds[i + 1]) for i in range(len(bounds) - 1)]


def run_batch(program, workdir, args, data):
    """quillon-batch with `args` as a filter over `data`: its status, messages and output."""
    done = subprocess.run([program, *args, "-"], input=data, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, cwd=workdir, check=False)
    return done.returncode, done.stderr, done.stdout


def clean(run):
    """True when a run of run_batch ended without a message."""
    return run[0] == 0 and not run[1]


def split_lines(output):
    """The CR LF lines of quillon-batch's output; no record line holds a CR."""
    lines = output.split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return lines


def keyed_frame(run, part, header):
    """The keyed lines of a run of run_batch as a pandas frame: order (key, then input position),
    key and the wire line. With `header` the range's first line is the file's header, whose
    output line the driver takes separately."""
    import pandas as pd

    rows = split_lines(run[2])
    if header:
        rows = rows[1:]
    keys = []
    lines = []
    for row in rows:
        tab = row.index(b"\t")
        keys.append(row[:tab].decode("ascii"))
        lines.append(row[tab + 1:])
    # The key's hexadecimal digits sort as its bytes; a blank sorts before every digit, so a
    # key that is a prefix of another still comes first, and the position breaks ties.
    order = [f"{k} {part:08x}{i:08x}" for i, k in enumerate(keys)]
    return pd.DataFrame({"order": order, "key": keys, "line": lines})


def drop_repeats(frame, previous_key):
    """`frame` (in sorted order) without the rows whose key equals the one before them."""
    keys = frame["key"]
    before = keys.shift(1)
    if len(frame):
        before.iloc[0] = previous_key
    return frame[keys != before]


class Driver:
    def __init__(self, client, options):
        self.client = client
        self.options = options
        self.program = options.quillon_batch
        self.workdir = options.workdir
        self.common = ["--def", options.definition, "--sep", options.sep]
        # Dask runs a task again when its worker dies before it ends.
        self.retries = options.retries

    def local(self, args, data=None):
        return subprocess.run([self.program, *args], input=data, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, cwd=self.workdir, check=False)

    def describe(self):
        done = self.local([*self.common, "--describe"])
        if done.returncode != 0 or done.stderr:
            raise RangeFailed(done.returncode, done.stderr)
        return [tuple(int(x) for x in line.split()) for line in done.stdout.decode().splitlines()]

    def submit_runs(self, calls):
        """Futures of run_batch for `calls`; raises RangeFailed unless every run was clean."""
        # Each range travels inside its task, not scattered to one worker beforehand: data that
        # only a dead worker held is lost for good, and the tasks that need it would wait for it
        # for ever, where a task that carries its data runs again on any worker.
        futures = [self.client.submit(*call, pure=False, retries=self.retries)
                   for call in calls]
        checks = [self.client.submit(clean, f, retries=self.retries) for f in futures]
        for status in self.client.gather(checks):
            if not status:
                raise RangeFailed()
        return futures

    def submit_all(self, calls):
        """The outputs of run_batch for `calls`, once every run was clean."""
        runs = self.client.gather(self.submit_runs(calls))
        return [run[2] for run in runs]

    def column_count(self, data, ranges, header):
        calls = []
        for i, (begin, end) in enumerate(ranges):
            args = [*self.common, "--count-columns"]
            if header and i == 0:
                args.append("--header")
            calls.append((run_batch, self.program, self.workdir, args, data[begin:end]))
        counts = [tuple(int(x) for x in out.split()) for out in self.submit_all(calls)]
        return max([1, counts[0][0]] + [most for _, most in counts])

    def convert(self, data):
        options = self.options
        header = options.header
        steps = self.describe()
        sorts = [i for i, (kind, _) in enumerate(steps) if kind == SORT_KIND]
        ranges = line_ranges(data, options.ranges, header)
        columns = self.column_count(data, ranges, header)
        base = [*self.common, "--columns", str(columns)]

        # Stage by stage: the steps up to the next sort on the ranges, then the sort by Dask.
        first = 0
        parts = [data[begin:end] for begin, end in ranges]
        wire_in = False
        head = b""
        for sort in sorts + [None]:
            last = len(steps) if sort is None else sort
            args = [*base, "--steps", f"{first}:{last}"]
            if wire_in:
                args.append("--wire-in")
            if sort is None:
                calls = []
                for i, part in enumerate(parts):
                    extra = ["--header"] if header and not wire_in and i == 0 else []
                    calls.append((run_batch, self.program, self.workdir, args + extra, part))
                return head + b"".join(self.submit_all(calls))
            args += ["--wire-out", "--emit-sort-key", str(sort)]
            if header and not wire_in:
                # The first range's header line comes first and unkeyed: keep it for the end.
                first_out = self.submit_all([(run_batch, self.program, self.workdir,
                                              args + ["--header"], parts[0])])[0]
                cut = first_out.index(b"\r\n") + 2
                head = first_out[:cut]
            parts = self.sort(args, parts, steps[sort][1] & UNIQUE_FLAG, header and not wire_in)
            wire_in = True
            first = sort + 1

    def sort(self, args, parts, unique, header_first):
        """The wire lines of `parts` after the steps of `args`, sorted by key and input position,
        in about as many parts again."""
        import dask.dataframe as dd
        import pandas as pd

        calls = []
        for i, part in enumerate(parts):
            extra = ["--header"] if header_first and i == 0 else []
            calls.append((run_batch, self.program, self.workdir, args + extra, part))
        runs = self.submit_runs(calls)
        frames = [self.client.submit(keyed_frame, run, i, header_first and i == 0, pure=False,
                                     retries=self.retries)
                  for i, run in enumerate(runs)]
        meta = pd.DataFrame({"order": pd.Series([], dtype=object),
                             "key": pd.Series([], dtype=object),
                             "line": pd.Series([], dtype=object)})
        frame = dd.from_delayed(frames, meta=meta, verify_meta=False)
        ordered = frame.sort_values("order", npartitions=max(1, len(parts)))
        pieces = self.client.compute(ordered.to_delayed(), retries=self.retries)
        pieces = self.client.gather(pieces)
        result = []
        previous = None
        for piece in pieces:
            if not len(piece):
                continue
            last = piece["key"].iloc[-1]
            if unique:
                piece = drop_repeats(piece, previous)
            previous = last
            result.append(b"".join(line + b"\r\n" for line in piece["line"]))
        return [p for p in result if p] or [b""]


def whole_file(options):
    """The whole file through one quillon-batch: its messages and status are the run's."""
    args = [options.quillon_batch, "--def", options.definition, "--sep", options.sep,
            "--output", options.output, options.input]
    if options.header:
        args.insert(1, "--header")
    options.messages.flush()
    return subprocess.run(args, cwd=options.workdir, stderr=options.messages,
                          check=False).returncode


def write_atomically(path, data):
    folder = os.path.dirname(os.path.abspath(path))
    fd, temporary = tempfile.mkstemp(dir=folder, prefix=".quillon-dask-")
    try:
        # mkstemp makes the file readable by its owner alone; the output gets a new file's mode.
        mask = os.umask(0)
        os.umask(mask)
        os.fchmod(fd, 0o666 & ~mask)
        with os.fdopen(fd, "wb") as out:
            out.write(data)
            out.flush()
            os.fsync(out.fileno())
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def convert_with_retries(client, options):
    """The converted bytes; the whole run again when the cluster lost what a retried task cannot
    get back. Raises RangeFailed, or the cluster's last failure once the tries are used up."""
    failures = cluster_failures()
    for attempt in range(options.retries + 1):
        try:
            return Driver(client, options).convert(options.data)
        except RangeFailed:
            raise
        except failures:
            if attempt == options.retries:
                raise
    raise AssertionError("unreachable")


def failure_text(error):
    """One line naming what the cluster failed with."""
    text = str(error).strip().splitlines()
    name = type(error).__name__
    return f"{name}: {text[0]}" if text and text[0] else name


def quiet_cluster_output():
    """The real standard error, for the driver's own messages; this process's standard error,
    which the local cluster's workers inherit, and sys.stderr go to /dev/null: the scheduler,
    the nannies and workers that die or shut down print tracebacks there, burying the one line
    that says how the run ended."""
    sys.stderr.flush()
    real = os.dup(2)
    null = os.open(os.devnull, os.O_WRONLY)
    os.dup2(null, 2)
    os.close(null)
    sys.stderr = open(os.devnull, "w")
    return os.fdopen(real, "w", buffering=1)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--def", dest="definition", required=True)
    parser.add_argument("--sep", default="comma", choices=["comma", "tab", "line"])
    parser.add_argument("--header", action="store_true")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler")
    parser.add_argument("--local-workers", type=int, default=2)
    parser.add_argument("--ranges", type=int, default=0,
                        help="ranges to cut the file into (default: 2 per worker thread)")
    parser.add_argument("--quillon-batch", default="quillon-batch")
    parser.add_argument("--workdir", default=os.getcwd())
    parser.add_argument("--verbose", action="store_true",
                        help="keep the messages of the local cluster's scheduler and workers")
    parser.add_argument("--retries", type=int, default=3,
                        help="times a task, and then the whole run, is tried again when the "
                             "cluster loses it (default 3)")
    parser.add_argument("--output", required=True)
    parser.add_argument("input")
    options = parser.parse_args(argv)
    if options.retries < 0:
        parser.error("--retries must be 0 or more")
    options.quillon_batch = os.path.abspath(options.quillon_batch) \
        if os.sep in options.quillon_batch else options.quillon_batch
    options.workdir = os.path.abspath(options.workdir)

    from distributed import Client, LocalCluster

    # Ranges travel inside their tasks, which Dask warns about once they are large.
    warnings.filterwarnings("ignore", message=".*[Ll]arge (graph|object)")
    options.messages = sys.stderr
    if not options.scheduler and not options.verbose:
        options.messages = quiet_cluster_output()
    if options.scheduler:
        client = Client(options.scheduler)
        cluster = None
    else:
        # The cluster runs in this process: its own log of workers that died and were restarted
        # would bury the one line that says how the run ended.
        cluster = LocalCluster(n_workers=options.local_workers, threads_per_worker=1,
                               processes=True, dashboard_address=None,
                               silence_logs=logging.CRITICAL)
        client = Client(cluster)
    try:
        if options.ranges <= 0:
            threads = sum(client.nthreads().values())
            options.ranges = max(1, 2 * threads)
        with open(os.path.join(options.workdir, options.input), "rb") as f:
            data = f.read()
        stop = data.find(bytes([EOF_BYTE]))
        if stop >= 0:
            data = data[:stop]
        options.data = data
        try:
            result = convert_with_retries(client, options)
        except RangeFailed:
            return whole_file(options)
        except cluster_failures() as error:
            print(f"quillon_dask: the cluster could not finish the run after {options.retries} "
                  f"retries ({failure_text(error)}); {options.output} was not written",
                  file=options.messages)
            return 2
        write_atomically(os.path.join(options.workdir, options.output), result)
        return 0
    finally:
        close_quietly(client, cluster)


def close_quietly(client, cluster):
    """Closes the client and the cluster of this process; a cluster that already lost its
    workers may fail to close cleanly, which changes nothing about the run's outcome."""
    try:
        client.close()
        if cluster is not None:
            cluster.close()
    except cluster_failures():
        pass


if __name__ == "__main__":
    sys.exit(main())
