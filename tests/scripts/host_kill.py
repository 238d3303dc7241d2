#!/usr/bin/python3
"""The host killed (SIGKILL) at random moments of imports and exports, many times over: the vault
still opens with every import that reported success, the next start leaves no temporary beside
it, and an export is either absent or whole, never a part of it under any name."""

import csv
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

BINARY = os.path.join(os.environ.get("QUENVAR_BINARY_DIR", "build"), "quenvar-host")
ROUNDS = 40  # of each kind, fewer when the build is slow (see BUDGET)
BUDGET = 8.0  # seconds of killing per kind at most
BIG_ITEMS = 3000  # a vault of some megabytes, so that a save takes a while to write


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def main():
    if not os.access(BINARY, os.X_OK):
        print("quenvar-host not built; skipped")
        return 77
    seed = int(os.environ.get("QUENVAR_KILL_SEED", time.time_ns() % 100000))
    print(f"seed {seed} (QUENVAR_KILL_SEED repeats it)")
    rng = random.Random(seed)
    work = tempfile.mkdtemp()
    try:
        run(work, rng)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


def run(work, rng):
    password = os.path.join(work, "password")
    with open(password, "w") as f:
        f.write("correct horse battery\n")
    os.chmod(password, 0o600)
    folder = os.path.join(work, "vault")
    vault = os.path.join(folder, "vault.json")
    secrets = ["--vault", vault, "--password-file", password, "--secret-key-file", os.path.join(work, "secret-key")]
    host = lambda *args, **kw: subprocess.run([BINARY, *args], capture_output=True, text=True, **kw)
    made = host("init", *secrets, "--iterations", "2000")
    if made.returncode != 0:
        fail(f"init: {made.stderr}")

    def write_csv(path, titles, note=""):
        with open(path, "w", newline="") as f:
            w = csv.writer(f)
            w.writerow(["name", "url", "username", "password", "note"])
            for t in titles:
                w.writerow([t, "https://site.example/", "me", f"pw-{t}", note])

    big = os.path.join(work, "big.csv")
    write_csv(big, [f"Item {i}" for i in range(BIG_ITEMS)], "n" * 400)
    if host("import", big, *secrets).returncode != 0:
        fail("import of the large file")

    def killed_at_random(args, typical):
        """Runs the host and kills it at a random moment around its typical run time (most of a
        run is opening the vault; the write comes last); its exit status, or None when killed."""
        child = subprocess.Popen([BINARY, *args], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            return child.wait(timeout=rng.uniform(0.2, 1.1) * typical)
        except subprocess.TimeoutExpired:
            child.send_signal(signal.SIGKILL)
            child.wait()
            return None

    def typical_time(args_of):
        """The median run time of the host without a kill; `args_of(n)` gives the n-th run's."""
        times = []
        for n in range(3):
            start = time.monotonic()
            args = args_of(n)
            if host(*args).returncode != 0:
                fail(f"{args[0]} without a kill")
            times.append(time.monotonic() - start)
        return statistics.median(times)

    # Imports (each one a save of the whole vault), killed at random.
    one = os.path.join(work, "one.csv")
    write_csv(one, ["warm-up"])
    typical = typical_time(lambda n: ["import", one, *secrets])
    acknowledged, killed, rounds, began = [], 0, 0, time.monotonic()
    while rounds < ROUNDS and time.monotonic() - began < BUDGET:
        rounds += 1
        title = f"round-{rounds}"
        write_csv(one, [title])
        status = killed_at_random(["import", one, *secrets], typical)
        if status is None:
            killed += 1
        elif status == 0:
            acknowledged.append(title)
        else:
            fail(f"import round {rounds} exit {status}")
    # Unnamed files leave a temporary only when a kill falls between naming and renaming; one as a
    # killed save through a named temporary leaves it, from a process that has ended.
    ended = subprocess.Popen(["true"])
    ended.wait()
    with open(os.path.join(folder, f".vault.json.tmp-{ended.pid}"), "w") as f:
        f.write("half a vau")
    left = sorted(n for n in os.listdir(folder) if n.startswith(".vault.json.tmp-"))

    # The next start (an export, which locks the vault) opens it with every acknowledged import
    # and leaves nothing but the vault and its lock file.
    reference = os.path.join(work, "reference.csv")
    done = host("export", "--format", "csv", "--out", reference, *secrets)
    if done.returncode != 0:
        fail(f"export after the kills: {done.stderr}")
    if sorted(os.listdir(folder)) != ["vault.json", "vault.json.lock"]:
        fail(f"left beside the vault after the next start: {sorted(os.listdir(folder))}")
    with open(reference, newline="") as f:
        titles = {row["title"] for row in csv.DictReader(f)}
    missing = [t for t in acknowledged if t not in titles]
    if missing:
        fail(f"acknowledged imports lost: {missing}")
    print(f"imports: {rounds} rounds, {killed} killed, {len(acknowledged)} acknowledged; "
          f"{len(left)} temporaries before the next start, none after")

    # Exports, killed at random: each into a folder of its own, which ends up empty or holding the
    # whole export and nothing else (an export never replaces a file).
    with open(reference, "rb") as f:
        whole = f.read()
    typical = typical_time(lambda n: ["export", "--format", "csv", "--out", os.path.join(work, f"timing-{n}.csv"), *secrets])
    outcomes, rounds, began = {"none": 0, "whole": 0}, 0, time.monotonic()
    while rounds < ROUNDS and time.monotonic() - began < BUDGET:
        rounds += 1
        into = os.path.join(work, f"export-{rounds}")
        os.mkdir(into)
        target = os.path.join(into, "export.csv")
        status = killed_at_random(["export", "--format", "csv", "--out", target, *secrets], typical)
        names = os.listdir(into)
        # The export takes its own name only once it is whole: nothing else is ever named.
        if names not in ([], ["export.csv"]):
            fail(f"export round {rounds}: left {names}")
        if names:
            with open(target, "rb") as f:
                if f.read() != whole:
                    fail(f"export round {rounds}: the export is not whole")
        if status is not None and (status != 0 or not names):
            fail(f"export round {rounds}: exit {status}, {names}")
        outcomes["whole" if names else "none"] += 1
        shutil.rmtree(into)
    print(f"exports: {rounds} rounds, {outcomes['whole']} whole, {outcomes['none']} absent")


if __name__ == "__main__":
    sys.exit(main())
