#!/usr/bin/env bash
# Times Kotosagu against the read limit and the usual exact searchers, side
# by side in one run, on one thread, on two and on every processor, and
# prints MB/s and the ratios. The read limit is taken on as many processes,
# and on as many threads of one process, sharing its descriptor table or
# each with one of its own: the limit a threaded program meets. A UTF-8 copy of the corpus is searched too,
# each file read as its own bytes show (KOTOSAGU_ENCODING=auto).
#
#   bench/run.sh CORPUS [KOTOSAGU]
#
# CORPUS comes from bench/make_corpus.sh. KOTOSAGU defaults to the build in
# ./build (built here if missing). Every tool writes into a pipe: some stop
# early when their output is /dev/null. RUNS sets the runs a figure is the
# median of (5). BASELINE, the path of another build (an older commit's,
# say), is timed in the same rounds, with its time over KOTOSAGU's. The commands of one table are run in turn, round after
# round, so that its figures and their ratios share the host's minutes: on
# a shared host, other guests' bursts of work land in a few runs.
set -euo pipefail

corpus=$(cd "${1:?usage: run.sh CORPUS [KOTOSAGU]}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
kotosagu=${2:-$top/build/kotosagu}
baseline=${BASELINE:-}
runs=${RUNS:-5}
all=$(nproc)
threads=(1 2 "$all")

need=()
command -v rg >/dev/null || need+=(ripgrep)
command -v nkf >/dev/null || need+=(nkf)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${need[@]}"
fi
if [ ! -x "$kotosagu" ]; then
  cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$top/build" -j 2 --target kotosagu >/dev/null
fi
work=$(mktemp -d)
pins=()
trap 'kill "${pins[@]}" 2>/dev/null; rm -rf "$work"' EXIT
g++ -O2 -std=c++17 -pthread -o "$work/read_all" "$here/read_all.cc"
g++ -O2 -std=c++17 -o "$work/pin" "$here/pin.cc"
g++ -O2 -std=c++17 -o "$work/drop" "$here/drop.cc"

# Keeps a tree's files in memory until the end, where the host allows it:
# a warm cache stays warm on a host that pages out what is not touched.
# (Not the tree of small files, made just before it is searched: a mapping
# for each of 100,000 files makes every open of them slower.)
pin() {
  "$work/pin" "$1" > "$work/pin.out" &
  pins+=($!)
  until [ -s "$work/pin.out" ]; do sleep 0.1; done
  echo "$(cat "$work/pin.out") ($1)"
  rm "$work/pin.out"
}

bytes=$("$work/read_all" "$corpus")
# The read limit on threads: one process's threads, whose opens and closes
# all take the lock of its one descriptor table, and threads that each give
# themselves a table of their own (unshare(CLONE_FILES)) and open their files
# in a directory descriptor of their own for each run of files in one
# directory. Where a filter of system calls refuses the unshare, the latter
# are left out (-).
read_threads() { echo "$work/read_all -t $1 $2 | cat"; }
read_own() {
  if [ "$own_tables" = yes ]; then echo "$work/read_all -t $1 --own-table --dirfd $2 | cat"; else echo true; fi
}
own_tables=no
own_note=" (not allowed here)"
if "$work/read_all" -t 2 --own-table --dirfd "$top/examples" >/dev/null 2>&1; then
  own_tables=yes
  own_note=""
fi
echo "corpus: $corpus, $(find "$corpus" -type f | wc -l) files, $bytes bytes"
echo "machine: $all processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "threads: ${threads[*]} (kotosagu: KOTOSAGU_THREADS; rg: -j; the read limit: processes, and" \
  "threads with one descriptor table and with one each$own_note)"
[ -z "$baseline" ] || echo "baseline: $baseline, timed beside $kotosagu"

# A cold cache: the corpus's pages dropped before every run (bench/drop.cc,
# which needs no privileges), so that each command reads the disk. Kotosagu
# with no setting against N readers for N in 15, 32, 64 and 128 (the read
# limit of a disk that serves many reads at once) and against ripgrep; all
# taken in turn. Before the corpus is kept in memory for the warm tables.
cold_word=表示する
printf '%s' "$cold_word" | iconv -f UTF-8 -t CP932 > "$work/cold_pattern"
readers=(15 32 64 128)
commands=("$kotosagu \"\$(cat $work/cold_pattern)\" \"/*\" c:$corpus | cat"
  "rg -j$all -uuu -c -E shift_jis -F $cold_word $corpus | cat")
for n in "${readers[@]}"; do commands+=("$work/read_all -j $n $corpus | cat"); done
[ -z "$baseline" ] || commands+=("$baseline \"\$(cat $work/cold_pattern)\" \"/*\" c:$corpus | cat")
mapfile -t took < <(python3 "$here/times.py" --before "$work/drop $corpus" "$runs" "${commands[@]}")
t_cold=${took[0]}
t_rg_cold=${took[1]}
best=${took[2]}
best_n=${readers[0]}
for i in 1 2 3; do
  if python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < float(sys.argv[2]) else 1)" \
    "${took[2 + i]}" "$best"; then
    best=${took[2 + i]}
    best_n=${readers[i]}
  fi
done
echo
echo "cold cache: $cold_word, the corpus's pages dropped before each run; seconds"
printf '  %-34s %8.3f\n' "kotosagu (no setting)" "$t_cold"
printf '  %-34s %8.3f\n' "rg -j$all -E shift_jis" "$t_rg_cold"
for i in 0 1 2 3; do
  printf '  %-34s %8.3f\n' "${readers[i]} readers" "${took[2 + i]}"
done
[ -z "$baseline" ] || printf '  %-34s %8.3f\n' "baseline" "${took[6]}"
printf '  kotosagu ÷ best read limit (%s readers): %s; kotosagu ÷ rg: %s\n' "$best_n" \
  "$(python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$t_cold" "$best")" \
  "$(python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$t_cold" "$t_rg_cold")"

# A tiny tree: examples/, searched many times (TINY_RUNS, 300), with no
# setting and on one thread, each run without a shell between (times.py
# --cpu): wall and CPU seconds, the program's own. grep for scale.
tiny_runs=${TINY_RUNS:-300}
mapfile -t took < <(python3 "$here/times.py" --cpu "$tiny_runs" \
  "LC_ALL=C.UTF-8 $kotosagu バス c:$top/examples" \
  "LC_ALL=C.UTF-8 KOTOSAGU_THREADS=1 $kotosagu バス c:$top/examples" \
  "LC_ALL=C grep -rF -c $(printf %s バス | iconv -f UTF-8 -t CP932) $top/examples")
read -r tiny_wall tiny_cpu <<< "${took[0]}"
read -r one_wall one_cpu <<< "${took[1]}"
read -r grep_wall grep_cpu <<< "${took[2]}"
echo
echo "a tiny tree: バス in examples/ ($(find "$top/examples" -type f | wc -l) files), median of $tiny_runs runs; milliseconds"
printf '  %-26s %8s %8s\n' "" wall CPU
printf '  %-26s %8.2f %8.2f\n' "kotosagu (no setting)" "$(python3 -c "print($tiny_wall * 1e3)")" \
  "$(python3 -c "print($tiny_cpu * 1e3)")"
printf '  %-26s %8.2f %8.2f\n' "KOTOSAGU_THREADS=1" "$(python3 -c "print($one_wall * 1e3)")" \
  "$(python3 -c "print($one_cpu * 1e3)")"
printf '  %-26s %8.2f %8.2f\n' "LC_ALL=C grep -rF -c" "$(python3 -c "print($grep_wall * 1e3)")" \
  "$(python3 -c "print($grep_cpu * 1e3)")"
printf '  no setting ÷ one thread: wall %s, CPU %s\n' \
  "$(python3 -c "print(f'{$tiny_wall / $one_wall:.2f}')")" "$(python3 -c "print(f'{$tiny_cpu / $one_cpu:.2f}')")"

pin "$corpus"

# The same tree in UTF-8: every file that iconv converts from code page 932
# without an error, converted; the others (the programs) copied as they are.
# Made once and kept in memory beside the corpus.
utf8="$work/utf8"
(cd "$corpus" && find . -type d -print0) | (mkdir -p "$utf8" && cd "$utf8" && xargs -0 mkdir -p)
converted=0
copied=0
: > "$work/converted"
while IFS= read -r -d '' f; do
  to="$utf8/${f#"$corpus"/}"
  if iconv -f CP932 -t UTF-8 "$f" > "$to" 2>/dev/null; then
    converted=$((converted + 1))
    printf '%s\0' "$to" >> "$work/converted"
  else
    cp "$f" "$to"
    copied=$((copied + 1))
  fi
done < <(find "$corpus" -type f -print0)
pin "$utf8"
utf8_bytes=$("$work/read_all" "$utf8")
echo "UTF-8 copy: $utf8, $converted files converted, $copied copied as they are, $utf8_bytes bytes"

# The median seconds of each command given, taken in turn (bench/times.py),
# into the array `took`. A search that finds nothing ends with status 1,
# which is no failure here.
time_all() {
  mapfile -t took < <(python3 "$here/times.py" "$runs" "$@")
}
mbps() { python3 -c "import sys; print(f'{$2 / 1e6 / float(sys.argv[1]):8.0f}')" "$1"; }
ratio() { python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):6.2f}')" "$1" "$2"; }
# MB/s and a ratio of the threads with tables of their own, or - where
# there are none.
own_mbps() { if [ "$own_tables" = yes ]; then mbps "$@"; else printf '%8s' -; fi; }
own_ratio() { if [ "$own_tables" = yes ]; then ratio "$@"; else printf '%6s' -; fi; }

# The read limit on N processes, N threads sharing one descriptor table and
# N threads with a table each, all taken in turn.
declare -A t_read t_shared t_own
commands=()
for t in "${threads[@]}"; do
  commands+=("$work/read_all -j $t $corpus | cat" "$(read_threads "$t" "$corpus")"
    "$(read_own "$t" "$corpus")")
done
time_all "${commands[@]}"
for i in 0 1 2; do
  t_read[${threads[i]}]=${took[3 * i]}
  t_shared[${threads[i]}]=${took[1 + 3 * i]}
  t_own[${threads[i]}]=${took[2 + 3 * i]}
done
echo
echo "read every file into one buffer (the read limit), MB/s: N processes, N threads of one" \
  "process (one descriptor table), N threads with a table each"
printf '  %-8s %10s %10s %12s\n' readers processes threads "own tables"
for t in "${threads[@]}"; do
  printf '  %-8s %10s %10s %12s\n' "$t" "$(mbps "${t_read[$t]}" "$bytes")" \
    "$(mbps "${t_shared[$t]}" "$bytes")" "$(own_mbps "${t_own[$t]}" "$bytes")"
done

# Four searches, given as UTF-8 and converted to code page 932 for the
# exact searchers: two ASCII words, the second beginning with a letter that
# white space often follows (d), a katakana word and a kanji-and-hiragana
# phrase; ソ and 表 end in the byte 0x5C.
for word in include directory ソフトウェア 表示する; do
  sjis=$(printf %s "$word" | iconv -f UTF-8 -t CP932)
  printf '%s' "$sjis" > "$work/pattern"
  # Every figure of a search, the read limit's too, taken in turn.
  commands=("LC_ALL=C grep -rF -c \"\$(cat $work/pattern)\" $corpus | cat")
  for t in "${threads[@]}"; do
    commands+=("KOTOSAGU_THREADS=$t $kotosagu \"\$(cat $work/pattern)\" \"/*\" c:$corpus | cat"
      "rg -j$t -uuu -c -E shift_jis -F $word $corpus | cat" "$work/read_all -j $t $corpus | cat"
      "$(read_threads "$t" "$corpus")" "$(read_own "$t" "$corpus")")
  done
  for t in "${threads[@]}"; do
    [ -z "$baseline" ] ||
      commands+=("KOTOSAGU_THREADS=$t $baseline \"\$(cat $work/pattern)\" \"/*\" c:$corpus | cat")
  done
  time_all "${commands[@]}"
  t_grep=${took[0]}
  declare -A t_k t_rg t_limit t_shared t_own t_base
  for i in 0 1 2; do
    t_k[${threads[i]}]=${took[1 + 5 * i]}
    t_rg[${threads[i]}]=${took[2 + 5 * i]}
    t_limit[${threads[i]}]=${took[3 + 5 * i]}
    t_shared[${threads[i]}]=${took[4 + 5 * i]}
    t_own[${threads[i]}]=${took[5 + 5 * i]}
    [ -z "$baseline" ] || t_base[${threads[i]}]=${took[16 + i]}
  done
  echo
  echo "search: $word (LC_ALL=C grep -rF -c, exact bytes, one thread: $(mbps "$t_grep" "$bytes") MB/s;" \
    "the read limit on processes, on threads with one descriptor table, and with one each)"
  printf '  %-8s %10s %10s %12s %12s %12s %12s %14s\n' threads "kotosagu" "rg exact" "rg ÷ kotosagu" \
    "÷ read limit" "÷ threads" "÷ own tables" "÷ grep (time)"
  for t in "${threads[@]}"; do
    printf '  %-8s %10s %10s %12s %12s %12s %12s %14s\n' "$t" "$(mbps "${t_k[$t]}" "$bytes")" \
      "$(mbps "${t_rg[$t]}" "$bytes")" "$(ratio "${t_rg[$t]}" "${t_k[$t]}")" \
      "$(ratio "${t_k[$t]}" "${t_limit[$t]}")" "$(ratio "${t_k[$t]}" "${t_shared[$t]}")" \
      "$(own_ratio "${t_k[$t]}" "${t_own[$t]}")" "$(ratio "${t_k[$t]}" "$t_grep")"
  done
  printf '  two threads ÷ one: %s times as fast (the read limit: %s)\n' \
    "$(ratio "${t_k[1]}" "${t_k[2]}")" "$(ratio "${t_limit[1]}" "${t_limit[2]}")"
  if [ -n "$baseline" ]; then
    printf '  baseline ÷ kotosagu (time):'
    for t in "${threads[@]}"; do printf ' %s threads %s;' "$t" "$(ratio "${t_base[$t]}" "${t_k[$t]}")"; done
    echo
  fi
done

# Lines a search prints, one for each match (Kotosagu's), and the sum of
# rg -c's counts.
lines() { { "$@" 2>/dev/null || true; } | wc -l; }
rg_lines() { { rg -uuu -c "$@" 2>/dev/null || true; } | awk -F: '{ n += $NF } END { print n + 0 }'; }
same() { if [ "$1" = "$2" ]; then echo same; else echo DIFFERENT; fi; }

# The UTF-8 tree: the same four searches on 1, 2 and every processor, by
# Kotosagu judging each file's encoding from its bytes
# (KOTOSAGU_ENCODING=auto), by ripgrep's exact search of the UTF-8 bytes,
# and by Kotosagu's code page 932 search of the code page 932 corpus, taken
# in turn. MB/s are of each tree's own bytes. Then the lines each finds in
# each tree: Kotosagu's judged UTF-8 must match what it finds in code page
# 932 line for line; ripgrep's exact bytes find fewer, and its count in the
# code page 932 corpus is of -E shift_jis.
for word in include directory ソフトウェア 表示する; do
  sjis=$(printf %s "$word" | iconv -f UTF-8 -t CP932)
  printf '%s' "$sjis" > "$work/pattern"
  commands=()
  for t in "${threads[@]}"; do
    commands+=("KOTOSAGU_ENCODING=auto KOTOSAGU_THREADS=$t $kotosagu \"\$(cat $work/pattern)\" \"/*\" c:$utf8 | cat"
      "rg -j$t -uuu -c -F $word $utf8 | cat"
      "KOTOSAGU_THREADS=$t $kotosagu \"\$(cat $work/pattern)\" \"/*\" c:$corpus | cat")
  done
  time_all "${commands[@]}"
  echo
  echo "search: $word, the UTF-8 tree ($utf8_bytes bytes) against the code page 932 corpus" \
    "($bytes bytes); ratios of times"
  printf '  %-8s %8s %8s %8s %8s %8s %8s %11s %13s\n' threads "auto s" "MB/s" "rg s" "MB/s" \
    "cp932 s" "MB/s" "auto ÷ rg" "auto ÷ cp932"
  for i in 0 1 2; do
    t_a=${took[3 * i]}
    t_r=${took[1 + 3 * i]}
    t_c=${took[2 + 3 * i]}
    printf '  %-8s %8.3f %8s %8.3f %8s %8.3f %8s %10s %12s\n' "${threads[i]}" \
      "$t_a" "$(mbps "$t_a" "$utf8_bytes")" "$t_r" "$(mbps "$t_r" "$utf8_bytes")" \
      "$t_c" "$(mbps "$t_c" "$bytes")" "$(ratio "$t_a" "$t_r")" "$(ratio "$t_a" "$t_c")"
  done
  n_auto=$(lines env KOTOSAGU_ENCODING=auto "$kotosagu" "$sjis" "/*" "c:$utf8")
  n_cp932=$(lines "$kotosagu" "$sjis" "/*" "c:$corpus")
  echo "  lines: kotosagu auto, UTF-8 tree $n_auto;" \
    "kotosagu, code page 932 corpus $n_cp932 ($(same "$n_auto" "$n_cp932"))"
  echo "  lines: rg exact, UTF-8 tree $(rg_lines -F "$word" "$utf8");" \
    "rg -E shift_jis, code page 932 corpus $(rg_lines -E shift_jis -F "$word" "$corpus")"
done

# What judging each file costs: the four searches of the code page 932
# corpus with KOTOSAGU_ENCODING=auto and with the default, on one thread
# and on every processor, all taken in turn; and the lines each finds,
# which must be the same.
commands=()
words=(include directory ソフトウェア 表示する)
for i in 0 1 2 3; do
  printf %s "${words[i]}" | iconv -f UTF-8 -t CP932 > "$work/pattern$i"
  for t in 1 "$all"; do
    commands+=("KOTOSAGU_THREADS=$t $kotosagu \"\$(cat $work/pattern$i)\" \"/*\" c:$corpus | cat"
      "KOTOSAGU_ENCODING=auto KOTOSAGU_THREADS=$t $kotosagu \"\$(cat $work/pattern$i)\" \"/*\" c:$corpus | cat")
  done
done
time_all "${commands[@]}"
echo
echo "judging each file: KOTOSAGU_ENCODING=auto against the default, code page 932 corpus"
printf '  %-8s %10s %10s %17s %14s %12s  %s\n' threads "default s" "auto s" "auto ÷ default" \
  "lines default" "lines auto" search
for i in 0 1 2 3; do
  sjis=$(cat "$work/pattern$i")
  n_default=$(lines "$kotosagu" "$sjis" "/*" "c:$corpus")
  n_auto=$(lines env KOTOSAGU_ENCODING=auto "$kotosagu" "$sjis" "/*" "c:$corpus")
  for j in 0 1; do
    t_d=${took[4 * i + 2 * j]}
    t_a=${took[4 * i + 2 * j + 1]}
    printf '  %-8s %10.3f %10.3f %16s %14s %12s  %s\n' "$([ "$j" = 0 ] && echo 1 || echo "$all")" \
      "$t_d" "$t_a" "$(ratio "$t_a" "$t_d")" "$n_default" "$n_auto" \
      "${words[i]}$([ "$n_default" = "$n_auto" ] || echo ' (lines DIFFERENT)')"
  done
done

# What showing the text costs: 表示する over the code page 932 corpus in each
# form (KOTOSAGU_FORMAT), against the default, on one thread and on every
# processor, into a pipe, all taken in turn, with the baseline's default
# beside them; and the rows each prints.
printf %s 表示する | iconv -f UTF-8 -t CP932 > "$work/shown"
forms=(dos line vimgrep json)
commands=()
for t in 1 "$all"; do
  for f in "${forms[@]}"; do
    commands+=("KOTOSAGU_FORMAT=$f KOTOSAGU_THREADS=$t $kotosagu \"\$(cat $work/shown)\" \"/*\" c:$corpus | cat")
  done
  if [ -n "$baseline" ]; then
    commands+=("KOTOSAGU_THREADS=$t $baseline \"\$(cat $work/shown)\" \"/*\" c:$corpus | cat")
  fi
done
time_all "${commands[@]}"
per=${#forms[@]}
[ -z "$baseline" ] || per=$((per + 1))
echo
echo "showing the text: 表示する, code page 932 corpus, each form ÷ the default (time)"
printf '  %-8s %10s %10s %10s %10s %12s\n' threads "dos s" "line" "vimgrep" "json" "baseline"
for j in 0 1; do
  at=$((per * j))
  base_text=-
  [ -z "$baseline" ] || base_text=$(ratio "${took[at + 4]}" "${took[at]}")
  printf '  %-8s %10.3f %10s %10s %10s %12s\n' "$([ "$j" = 0 ] && echo 1 || echo "$all")" \
    "${took[at]}" "$(ratio "${took[at + 1]}" "${took[at]}")" "$(ratio "${took[at + 2]}" "${took[at]}")" \
    "$(ratio "${took[at + 3]}" "${took[at]}")" "$base_text"
done
printf '  rows:'
for f in "${forms[@]}"; do
  printf ' %s %s;' "$f" "$(lines env KOTOSAGU_FORMAT="$f" "$kotosagu" "$(cat "$work/shown")" "/*" "c:$corpus")"
done
echo " (json's last is the summary)"

# An editor's form against ripgrep's: KOTOSAGU_FORMAT=vimgrep on the UTF-8
# tree, each file judged (KOTOSAGU_ENCODING=auto), beside rg --vimgrep's
# exact search of the same bytes; both print one row per match with its
# line. On one thread and on every processor, taken in turn.
for word in 表示する include; do
  printf %s "$word" | iconv -f UTF-8 -t CP932 > "$work/pattern"
  commands=()
  for t in 1 "$all"; do
    commands+=("KOTOSAGU_ENCODING=auto KOTOSAGU_FORMAT=vimgrep KOTOSAGU_THREADS=$t $kotosagu \"\$(cat $work/pattern)\" \"/*\" c:$utf8 | cat"
      "rg -j$t -uuu --vimgrep -F $word $utf8 | cat")
  done
  time_all "${commands[@]}"
  echo
  echo "vimgrep rows: $word, the UTF-8 tree; seconds"
  printf '  %-8s %14s %14s %16s\n' threads "kotosagu s" "rg s" "kotosagu ÷ rg"
  for j in 0 1; do
    printf '  %-8s %14.3f %14.3f %16s\n' "$([ "$j" = 0 ] && echo 1 || echo "$all")" \
      "${took[2 * j]}" "${took[2 * j + 1]}" "$(ratio "${took[2 * j]}" "${took[2 * j + 1]}")"
  done
  echo "  rows: kotosagu $(lines env KOTOSAGU_ENCODING=auto KOTOSAGU_FORMAT=vimgrep "$kotosagu" \
    "$(cat "$work/pattern")" "/*" "c:$utf8"), rg $({ rg -uuu --vimgrep -F "$word" "$utf8" || true; } | wc -l)"
done

# Small files: 100,000 of 1 KiB of the corpus's text, in 100 folders.
tree="$work/tree"
one=$(find "$corpus" -type f -name '*.txt' -size +2k -print -quit)
head -c 1024 "$one" > "$work/one.txt"
for d in $(seq 0 99); do
  mkdir -p "$tree/d$d"
  (cd "$tree/d$d" && for f in $(seq 0 999); do cp "$work/one.txt" "f$f.txt"; done)
done
tree_bytes=$((100000 * 1024))
# Beside the searches, the read limit on as many processes, threads with one
# descriptor table and threads with one each.
commands=("find $tree | cat" "grep -rF -c zzz $tree | cat")
for t in "${threads[@]}"; do
  commands+=("KOTOSAGU_THREADS=$t $kotosagu zzz \"/*\" c:$tree | cat" "rg -j$t -uuu -c -F zzz $tree | cat"
    "$work/read_all -j $t $tree | cat" "$(read_threads "$t" "$tree")" "$(read_own "$t" "$tree")")
done
for t in "${threads[@]}"; do
  [ -z "$baseline" ] || commands+=("KOTOSAGU_THREADS=$t $baseline zzz \"/*\" c:$tree | cat")
done
time_all "${commands[@]}"
t_find=${took[0]}
t_grepw=${took[1]}
echo
echo "small files: 100,000 of 1 KiB (find: $(printf %.3f "$t_find") s," \
  "grep -rF -c, one thread: $(printf %.3f "$t_grepw") s); seconds, and the read limit on" \
  "processes, on threads with one descriptor table and on threads with one each"
printf '  %-8s %10s %10s %11s %10s %11s %14s %12s %13s\n' threads "kotosagu s" "rg s" "processes" \
  "threads" "own tables" "grep ÷ kotosagu" "rg ÷ kotosagu" "÷ own tables"
for i in 0 1 2; do
  t_ks=${took[2 + 5 * i]}
  t_rgs=${took[3 + 5 * i]}
  t_own_s=${took[6 + 5 * i]}
  if [ "$own_tables" = yes ]; then t_own_text=$(printf %.3f "$t_own_s"); else t_own_text=-; fi
  printf '  %-8s %10.3f %10.3f %11.3f %10.3f %11s %14s %12s %13s\n' "${threads[i]}" "$t_ks" "$t_rgs" \
    "${took[4 + 5 * i]}" "${took[5 + 5 * i]}" "$t_own_text" \
    "$(ratio "$t_grepw" "$t_ks")" "$(ratio "$t_rgs" "$t_ks")" "$(own_ratio "$t_ks" "$t_own_s")"
done
if [ -n "$baseline" ]; then
  printf '  baseline ÷ kotosagu (time):'
  for i in 0 1 2; do printf ' %s threads %s;' "${threads[i]}" "$(ratio "${took[17 + i]}" "${took[2 + 5 * i]}")"; done
  echo
fi

# The small files again with a cold cache: their pages dropped before each
# run.
commands=("KOTOSAGU_THREADS=$all $kotosagu zzz \"/*\" c:$tree | cat" "rg -j$all -uuu -c -F zzz $tree | cat"
  "$work/read_all -j $all $tree | cat")
[ -z "$baseline" ] || commands+=("KOTOSAGU_THREADS=$all $baseline zzz \"/*\" c:$tree | cat")
mapfile -t took < <(python3 "$here/times.py" --before "$work/drop $tree" "$runs" "${commands[@]}")
printf '  cold, %s threads: kotosagu %.3f s, rg %.3f s, %s readers %.3f s' "$all" "${took[0]}" \
  "${took[1]}" "$all" "${took[2]}"
[ -z "$baseline" ] || printf ', baseline ÷ kotosagu %s' "$(ratio "${took[3]}" "${took[0]}")"
echo

# Files full of matches: 3,000 files of 20,000 a's each, every one a match,
# 60 million lines; the output is the work, and it is written in one order.
# The time on one thread and on many, and peak memory on 1,000 files and on
# 3,000, which the bound on held lines keeps flat.
full="$work/full"
python3 -c "
import os, sys
data = b'a' * 20000 + b'\n'
for d in range(30):
    os.makedirs(f'{sys.argv[1]}/d{d}')
    for f in range(100):
        with open(f'{sys.argv[1]}/d{d}/f{f}.txt', 'wb') as out: out.write(data)
" "$full"
many_threads=(1 "$all" 64)
commands=()
for t in "${many_threads[@]}"; do commands+=("KOTOSAGU_THREADS=$t $kotosagu a c:$full | cat"); done
time_all "${commands[@]}"
echo
echo "files full of matches: 3,000 of 20,000 matches each"
printf '  %-8s %10s %18s %18s\n' threads "s" "peak KiB, 1,000" "peak KiB, 3,000"
peak_of() { /usr/bin/time -f %M env KOTOSAGU_THREADS="$1" "$kotosagu" a "${@:2}" 2>&1 >/dev/null | tail -1; }
thousand=()
for d in $(seq 0 9); do thousand+=("c:$full/d$d"); done
for i in 0 1 2; do
  t=${many_threads[i]}
  printf '  %-8s %10.2f %18s %18s\n' "$t" "${took[i]}" "$(peak_of "$t" "${thousand[@]}")" \
    "$(peak_of "$t" "c:$full")"
done
rm -rf "$full"

# One large file with matches all through it, the commonest large file
# there is: a log. A 64 MiB file with a match in every 64 KiB block, and a
# log of 86 MB with an ERROR line in every 90 (Japanese and ASCII text), in
# code page 932 and, read with KOTOSAGU_ENCODING=auto, in UTF-8; on one
# thread and on every processor, where the file's one worker must not wait
# for lines only it can find.
logs="$work/logs"
mkdir -p "$logs/blocks" "$logs/cp932" "$logs/utf8"
python3 -c "
import random, sys
block = bytearray(b'x' * 65535 + b'\n')
block[100:105] = b'ERROR'
with open(sys.argv[1] + '/blocks/big.log', 'wb') as out:
    for _ in range(1024): out.write(block)
random.seed(1)
words = 'サーバー 接続 完了 開始 読み込み request handled user session ok timeout retry'.split()
lines, size, i = [], 0, 0
while size < 86_000_000:
    level = 'ERROR' if i % 90 == 0 else random.choice(['INFO', 'DEBUG', 'WARN'])
    text = ' '.join(random.choice(words) for _ in range(8))
    line = f'2026-12-01 10:{i % 60:02d}:{i % 60:02d}.{i % 1000:03d} [{level}] worker-{i % 16}: {text} id={i}\n'
    lines.append(line)
    size += len(line.encode('cp932'))
    i += 1
text = ''.join(lines)
open(sys.argv[1] + '/cp932/app.log', 'wb').write(text.encode('cp932'))
open(sys.argv[1] + '/utf8/app.log', 'wb').write(text.encode('utf-8'))
" "$logs"
commands=()
for t in 1 "$all"; do
  commands+=("KOTOSAGU_THREADS=$t $kotosagu ERROR c:$logs/blocks | cat"
    "KOTOSAGU_THREADS=$t $kotosagu ERROR c:$logs/cp932 | cat"
    "KOTOSAGU_ENCODING=auto KOTOSAGU_THREADS=$t $kotosagu ERROR c:$logs/utf8 | cat")
done
time_all "${commands[@]}"
echo
echo "one large log full of matches: seconds"
printf '  %-8s %18s %18s %18s\n' threads "64 MiB, a block" "86 MB, cp932" "86 MB, UTF-8 auto"
for i in 0 1; do
  printf '  %-8s %18.3f %18.3f %18.3f\n' "$([ "$i" = 0 ] && echo 1 || echo "$all")" \
    "${took[3 * i]}" "${took[1 + 3 * i]}" "${took[2 + 3 * i]}"
done
rm -rf "$logs"

# Descriptors that run out while a search runs: the open-file limit lowered
# to 24 (prlimit) 0.15 s into a search of ten copies of the corpus (hard
# links, so the page cache holds one), which then goes on with one file
# open at a time; on every processor and on one thread, both under the
# same squeeze. Skipped where prlimit is missing.
if command -v prlimit >/dev/null; then
  copies="$work/copies"
  mkdir -p "$copies"
  for c in $(seq 0 9); do cp -al "$corpus" "$copies/c$c"; done
  bus=$(printf %s バス | iconv -f UTF-8 -t CP932)
  printf '%s' "$bus" > "$work/bus"
  squeeze() {
    echo "KOTOSAGU_THREADS=$1 $kotosagu \"\$(cat $work/bus)\" \"/*\" c:$copies > $work/squeezed & p=\$!;" \
      "sleep 0.15; prlimit --pid \$p --nofile=24: ; wait \$p"
  }
  time_all "$(squeeze 1)" "$(squeeze "$all")" \
    "KOTOSAGU_THREADS=$all $kotosagu \"\$(cat $work/bus)\" \"/*\" c:$copies | cat"
  echo
  echo "descriptors lowered to 24 at 0.15 s, ten copies of the corpus: seconds"
  printf '  1 thread %.3f, %s threads %.3f (%s threads, no squeeze: %.3f)\n' "${took[0]}" "$all" \
    "${took[1]}" "$all" "${took[2]}"
  rm -rf "$copies"
fi

# Peak memory: a 1 MiB file, a 1 GiB file and the 100,000-file tree.
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
mkdir -p "$work/mib" "$work/gib"
head -c $((768 << 10)) /dev/urandom | base64 -w 100 > "$work/mib/one.txt"
for _ in $(seq 1 1024); do cat "$work/mib/one.txt"; done > "$work/gib/one.txt"
echo
echo "peak resident memory (KiB)"
printf '  %-20s %10s %10s\n' "" "1 thread" "$all threads"
for what in "1 MiB file:$work/mib" "1 GiB file:$work/gib" "100,000 files:$tree"; do
  label=${what%%:*}
  dir=${what#*:}
  printf '  %-20s %10s %10s\n' "$label" \
    "$(KOTOSAGU_THREADS=1 peak "$kotosagu" zzz "/*" "c:$dir")" \
    "$(KOTOSAGU_THREADS=$all peak "$kotosagu" zzz "/*" "c:$dir")"
done
# Every unit a match: some 4 million lines out of 16 files of 256 KiB, for
# what the files not yet written may hold back.
mkdir -p "$work/many"
for i in $(seq 1 16); do head -c $((256 << 10)) "$work/mib/one.txt" > "$work/many/f$i.txt"; done
printf '  %-20s %10s %10s\n' "empty search string" \
  "$(KOTOSAGU_THREADS=1 peak "$kotosagu" "" "/*" "c:$work/many")" \
  "$(KOTOSAGU_THREADS=$all peak "$kotosagu" "" "/*" "c:$work/many")"
# With KOTOSAGU_ENCODING=auto, a 1 GiB file of the UTF-8 tree's text (1 MiB
# of its converted files, cut at a line's end, 1,024 times) and 100,000
# files of 1 KiB of UTF-8 (the small files' text, from the UTF-8 tree, cut
# at a character's start).
mkdir -p "$work/gib8"
python3 -c "
import sys
names = open(sys.argv[1], 'rb').read().split(b'\\0')[:-1]
text = b''
for name in names:
    text += open(name, 'rb').read(1 << 20)
    if len(text) >= 1 << 20: break
text = text[:1 << 20]
text = text[:text.rfind(b'\\n') + 1]
with open(sys.argv[2], 'wb') as out:
    for _ in range(1024): out.write(text)
" "$work/converted" "$work/gib8/one.txt"
python3 -c "
import os, sys
data = open(sys.argv[1], 'rb').read(1025)
end = min(1024, len(data))
while 0 < end < len(data) and data[end] & 0xC0 == 0x80: end -= 1
data = data[:end]
for d in range(100):
    os.makedirs(f'{sys.argv[2]}/d{d}')
    for f in range(1000):
        with open(f'{sys.argv[2]}/d{d}/f{f}.txt', 'wb') as out: out.write(data)
" "$utf8/${one#"$corpus"/}" "$work/tree8"
for what in "1 GiB UTF-8, auto:$work/gib8" "100,000 UTF-8, auto:$work/tree8"; do
  label=${what%%:*}
  dir=${what#*:}
  printf '  %-20s %10s %10s\n' "$label" \
    "$(KOTOSAGU_ENCODING=auto KOTOSAGU_THREADS=1 peak "$kotosagu" zzz "/*" "c:$dir")" \
    "$(KOTOSAGU_ENCODING=auto KOTOSAGU_THREADS=$all peak "$kotosagu" zzz "/*" "c:$dir")"
done
rm -rf "$work/gib8" "$work/tree8"

# Peak memory of the forms that show text, beside the default's: the 1 GiB
# file and a 1 GiB line (base64 without line breaks) searched for abc, some
# 32,000 matches each, and 200 files full of matches (a in 20,000 a's, 4
# million rows), on one thread and on every processor. No line is held
# whole, and the rows held back stay within the bound of bytes.
mkdir -p "$work/line"
head -c $((768 << 20)) /dev/urandom | base64 -w 0 > "$work/line/one.txt"
python3 -c "
import os, sys
data = b'a' * 20000 + b'\n'
for d in range(2):
    os.makedirs(f'{sys.argv[1]}/d{d}')
    for f in range(100):
        with open(f'{sys.argv[1]}/d{d}/f{f}.txt', 'wb') as out: out.write(data)
" "$work/full200"
echo
echo "peak resident memory of each form (KiB), 1 thread / $all threads"
printf '  %-22s %16s %16s %16s %16s\n' "" dos line vimgrep json
for what in "1 GiB file, abc:$work/gib:abc" "1 GiB line, abc:$work/line:abc" \
  "200 files of matches:$work/full200:a"; do
  label=${what%%:*}
  rest=${what#*:}
  dir=${rest%%:*}
  word=${rest#*:}
  printf '  %-22s' "$label"
  for f in "${forms[@]}"; do
    printf ' %16s' "$(KOTOSAGU_FORMAT=$f KOTOSAGU_THREADS=1 peak "$kotosagu" "$word" "/*" "c:$dir") /$(KOTOSAGU_FORMAT=$f KOTOSAGU_THREADS=$all peak "$kotosagu" "$word" "/*" "c:$dir")"
  done
  echo
done
rm -rf "$work/line" "$work/full200"
