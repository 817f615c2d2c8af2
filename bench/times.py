#!/usr/bin/env python3
"""Times shell commands taken in turn, and prints the median seconds of each.

    times.py [--before COMMAND] [--cpu] [--spread] RUNS COMMAND...

Each round runs every command once, in the order given, after one round
that is not counted; each command's output is read through a pipe, since
some tools stop early when it is /dev/null. Taking the commands in turn
gives every one of them the same minutes of a shared host, whose other
guests slow down a few runs at a time: a figure next to another in one
table, or a ratio of two, is then measured under the same conditions.
Prints one line for each command, in the order given.

--before runs a shell command, untimed, before each timed one (dropping a
tree's pages from the cache, say). --cpu runs each command without a
shell, as its words split like a shell's, leading NAME=VALUE words going
into its environment, and prints the median wall seconds and the median
CPU seconds (user and system, the command's own and its children's), so
that a command of a few milliseconds is not measured mostly as a shell's
start. --spread prints the fastest and the slowest run's wall seconds after
each median.
"""
import os
import shlex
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
    return time.perf_counter() - start, 0.0


def run_direct(command):
    words = shlex.split(command)
    env = dict(os.environ)
    while words and "=" in words[0] and words[0].split("=", 1)[0].isidentifier():
        name, value = words.pop(0).split("=", 1)
        env[name] = value
    start = time.perf_counter()
    process = subprocess.Popen(words, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, env=env)
    while process.stdout.read(1 << 16):
        pass
    _, _, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    process.returncode = 0  # reaped above
    process.stdout.close()
    return wall, usage.ru_utime + usage.ru_stime


def main():
    args = sys.argv[1:]
    before = None
    cpu = False
    spread = False
    while args and args[0].startswith("--"):
        if args[0] == "--before" and len(args) > 1:
            before = args[1]
            args = args[2:]
        elif args[0] == "--cpu":
            cpu = True
            args = args[1:]
        elif args[0] == "--spread":
            spread = True
            args = args[1:]
        else:
            break
    if len(args) < 2:
        sys.exit("usage: times.py [--before COMMAND] [--cpu] [--spread] RUNS COMMAND...")
    runs = max(1, int(args[0]))
    commands = args[1:]
    walls = [[] for _ in commands]
    cpus = [[] for _ in commands]
    for round_number in range(runs + 1):
        for i, command in enumerate(commands):
            if before is not None:
                subprocess.run(["bash", "-c", before], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, check=False)
            wall, used = (run_direct if cpu else run_once)(command)
            if round_number > 0:
                walls[i].append(wall)
                cpus[i].append(used)
    for i in range(len(commands)):
        line = [statistics.median(walls[i])]
        if cpu:
            line.append(statistics.median(cpus[i]))
        if spread:
            line += [min(walls[i]), max(walls[i])]
        print(*line)


if __name__ == "__main__":
    main()
