#!/usr/bin/env bash
# Times Kotosagu against the read limit and the usual exact searchers on one
# thread, side by side, and prints MB/s and the ratios.
#
#   bench/run.sh CORPUS [KOTOSAGU]
#
# CORPUS comes from bench/make_corpus.sh. KOTOSAGU defaults to the build in
# ./build (built here if missing). Every tool writes into a pipe: some stop
# early when their output is /dev/null.
set -euo pipefail

corpus=$(cd "${1:?usage: run.sh CORPUS [KOTOSAGU]}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
kotosagu=${2:-$top/build/kotosagu}
runs=${RUNS:-5}

need=()
command -v hyperfine >/dev/null || need+=(hyperfine)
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
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++17 -o "$work/read_all" "$here/read_all.cc"

bytes=$("$work/read_all" "$corpus")
echo "corpus: $corpus, $(find "$corpus" -type f | wc -l) files, $bytes bytes"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"

# Mean seconds of one command, after a warm-up.
mean() {
  hyperfine -N --style none --warmup 1 --runs "$runs" --export-json "$work/t.json" \
    "bash -c '$1'" >/dev/null 2>&1 || hyperfine --style none --warmup 1 --runs "$runs" \
    --export-json "$work/t.json" "$1" >/dev/null
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' "$work/t.json"
}
mbps() { python3 -c "import sys; print(f'{$bytes / 1e6 / float(sys.argv[1]):8.0f}')" "$1"; }
ratio() { python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):5.2f}')" "$1" "$2"; }

t_read=$(mean "$work/read_all $corpus | cat")
printf '\n%-44s %8s MB/s\n' "read every file (the read limit)" "$(mbps "$t_read")"

# Four searches, given as UTF-8 and converted to code page 932 for the
# exact searchers: two ASCII words, the second beginning with a letter that
# white space often follows (d), a katakana word and a kanji-and-hiragana
# phrase; ソ and 表 end in the byte 0x5C.
for word in include directory ソフトウェア 表示する; do
  sjis=$(printf %s "$word" | iconv -f UTF-8 -t CP932)
  printf '%s' "$sjis" > "$work/pattern"
  t_k=$(mean "$kotosagu \"\$(cat $work/pattern)\" \"/*\" c:$corpus | cat")
  t_grep=$(mean "LC_ALL=C grep -rF -c \"\$(cat $work/pattern)\" $corpus | cat")
  t_rg=$(mean "rg -j1 -uuu -c -E shift_jis -F $word $corpus | cat")
  echo
  echo "search: $word"
  printf '  %-42s %8s MB/s\n' "kotosagu (loose)" "$(mbps "$t_k")"
  printf '  %-42s %8s MB/s\n' "LC_ALL=C grep -rF -c (exact bytes)" "$(mbps "$t_grep")"
  printf '  %-42s %8s MB/s\n' "rg -j1 -E shift_jis -F (exact)" "$(mbps "$t_rg")"
  printf '  kotosagu / grep time %s (goal <= 1.00), / read limit %s (goal <= 1.20), rg / kotosagu %s (goal >= 8)\n' \
    "$(ratio "$t_k" "$t_grep")" "$(ratio "$t_k" "$t_read")" "$(ratio "$t_rg" "$t_k")"
done

# The walk: 100,000 empty files.
tree="$work/tree"
mkdir -p "$tree"
for d in $(seq 0 99); do
  mkdir "$tree/d$d"
  (cd "$tree/d$d" && seq -f 'f%.0f.txt' 0 999 | xargs touch)
done
t_find=$(mean "find $tree | cat")
t_grepw=$(mean "grep -rF -c zzz $tree | cat")
t_kw=$(mean "$kotosagu zzz \"/*\" c:$tree | cat")
echo
echo "walk: 100,000 empty files"
printf '  %-20s %6.3f s\n' find "$t_find" "grep -rF" "$t_grepw" kotosagu "$t_kw"
printf '  kotosagu / grep -rF %s (goal <= 1.00)\n' "$(ratio "$t_kw" "$t_grepw")"

# Peak memory: a 1 MiB file, a 1 GiB file and the 100,000-file tree.
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
mkdir -p "$work/mib" "$work/gib"
head -c $((768 << 10)) /dev/urandom | base64 -w 100 > "$work/mib/one.txt"
for _ in $(seq 1 1024); do cat "$work/mib/one.txt"; done > "$work/gib/one.txt"
echo
echo "peak resident memory (KiB)"
printf '  %-20s %8s\n' "1 MiB file" "$(peak "$kotosagu" zzz "/*" "c:$work/mib")"
printf '  %-20s %8s\n' "1 GiB file" "$(peak "$kotosagu" zzz "/*" "c:$work/gib")"
printf '  %-20s %8s\n' "100,000 files" "$(peak "$kotosagu" zzz "/*" "c:$tree")"
