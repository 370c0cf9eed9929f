"""Times the export window's day-book run beside the command line's, in turns.

    python3 bench/window_pairs.py BUILD CONNECT_TEXT REPEAT

Each pair runs `tallyimport daybook` and `window_run` (the window on Qt's
offscreen platform, "Process DayBook" clicked) over 01/04/25 to 31/03/26
into folders of their own, one after the other, so that a machine whose
speed drifts slows both alike. Prints the best wall and CPU time of each and
the ratio window / command line of each pair, with their median: the figure
to trust. Both files must come out the same.
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def timed(argv, env):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    done = subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit(f"window_pairs: {argv[0]} failed ({done.returncode}): {done.stderr.strip()}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def main():
    build, connect, repeat = sys.argv[1], sys.argv[2], int(sys.argv[3])
    dates = ["--from", "01/04/25", "--to", "31/03/26", "--connect", connect]
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    work = tempfile.mkdtemp(prefix="window-pairs-")
    try:
        cli_out, win_out = os.path.join(work, "cli"), os.path.join(work, "window")
        os.mkdir(cli_out)
        os.mkdir(win_out)
        cli = [os.path.join(build, "src/app/tallyimport"), "daybook", *dates, "--out", cli_out]
        win = [os.path.join(build, "bench/window_run"), *dates, "--out", win_out]
        runs = {"command line": [], "window": []}
        ratios = []
        for _ in range(repeat):
            c = timed(cli, env)
            w = timed(win, env)
            runs["command line"].append(c)
            runs["window"].append(w)
            ratios.append(w[0] / c[0])
        for name, times in runs.items():
            print(f"{name:<13} {min(t[0] for t in times):8.3f} s (cpu {min(t[1] for t in times):.3f} s)")
        same = open(os.path.join(cli_out, "Transaction.xml"), "rb").read() == open(
            os.path.join(win_out, "Transaction.xml"), "rb").read()
        print("window / command line of each pair, in order: " + " ".join(f"{r:.2f}" for r in ratios)
              + f"; median {statistics.median(ratios):.2f}")
        print("Transaction.xml: " + ("the same bytes" if same else "DIFFERENT"))
        if not same:
            sys.exit(1)
    finally:
        shutil.rmtree(work)


main()
