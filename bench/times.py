#!/usr/bin/env python3
"""Times shell commands taken in turn, and prints the median seconds of each.

    times.py RUNS COMMAND...

Each round runs every command once, in the order given, after one round
that is not counted; each command's output is read through a pipe, since
some tools stop early when it is /dev/null. Taking the commands in turn
gives every one of them the same minutes of a shared host, whose other
guests slow down a few runs at a time: a figure next to another in one
table, or a ratio of two, is then measured under the same conditions.
Prints one line for each command, in the order given.
"""
import statistics
import subprocess
import sys
import time


def run_once(command):
    start = time.perf_counter()
    with subprocess.Popen(["bash", "-c", command], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL) as process:
        while process.stdout.read(1 << 16):
            pass
        process.wait()
    return time.perf_counter() - start


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: times.py RUNS COMMAND...")
    runs = max(1, int(sys.argv[1]))
    commands = sys.argv[2:]
    seconds = [[] for _ in commands]
    for round_number in range(runs + 1):
        for i, command in enumerate(commands):
            taken = run_once(command)
            if round_number > 0:
                seconds[i].append(taken)
    for taken in seconds:
        print(statistics.median(taken))


if __name__ == "__main__":
    main()
