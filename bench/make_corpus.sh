#!/usr/bin/env bash
# Builds a benchmark corpus of real Japanese text in code page 932: the
# Japanese manual pages, the SKK dictionary and the IPA dictionary from
# Debian's packages, laid out as a tree with a few binary files and files
# whose extensions the default list skips, then copied until it reaches the
# size asked for.
#
#   bench/make_corpus.sh DIR [MIB]      (MIB defaults to 512)
set -euo pipefail

out=${1:?usage: make_corpus.sh DIR [MIB]}
mib=${2:-512}

need=()
# Other packages put a few pages of their own under /usr/share/man/ja.
dpkg -s manpages-ja >/dev/null 2>&1 || need+=(manpages-ja)
[ -f /usr/share/skk/SKK-JISYO.L ] || need+=(skkdic)
[ -d /usr/share/chasen/ipadic ] || [ -d /usr/share/mecab/dic/ipadic ] || need+=(ipadic-common)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${need[@]}"
fi

rm -rf "$out"
base="$out/base"
mkdir -p "$base/man" "$base/skk" "$base/ipadic" "$base/bin"

# Manual pages: one text file per page, by section.
for page in /usr/share/man/ja/man*/*.gz; do
  section=$(basename "$(dirname "$page")")
  mkdir -p "$base/man/$section"
  name=$(basename "$page" .gz)
  zcat "$page" | iconv -c -f UTF-8 -t CP932 > "$base/man/$section/$name.txt" || true
done

# The SKK dictionary, cut into pieces of about 256 KiB.
iconv -c -f EUC-JP -t CP932 /usr/share/skk/SKK-JISYO.L | split -C 256K -d -a 3 - "$base/skk/jisyo-"
for f in "$base"/skk/jisyo-*; do mv "$f" "$f.txt"; done

# The IPA dictionary; its .dic files are on the default list of skipped files.
for dic in /usr/share/chasen/ipadic/*.dic /usr/share/mecab/dic/ipadic/*.csv; do
  [ -f "$dic" ] || continue
  iconv -c -f EUC-JP -t CP932 "$dic" > "$base/ipadic/$(basename "$dic")" || true
done

# A few binary files: programs under names that are searched and under names
# that are skipped by default.
i=0
for prog in /usr/bin/ls /usr/bin/grep /usr/bin/iconv /usr/bin/sed; do
  [ -f "$prog" ] || continue
  cp "$prog" "$base/bin/prog$i.bin"
  cp "$prog" "$base/bin/prog$i.exe"
  i=$((i + 1))
done

base_bytes=$(du -sb "$base" | cut -f1)
copies=$(( (mib * 1024 * 1024 + base_bytes - 1) / base_bytes ))
for n in $(seq 2 "$copies"); do
  cp -r "$base" "$out/copy$(printf %03d "$n")"
done
echo "corpus: $out, $(find "$out" -type f | wc -l) files, $(du -sb "$out" | cut -f1) bytes"
