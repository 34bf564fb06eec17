#!/usr/bin/env bash
# Times a bare streaming pass of QXmlStreamReader, libxml2's xmlTextReader
# and libxml2's SAX2 push parser over the generated Final Cut Pro files, against reading the
# same file in the same pieces, and prints a Markdown table with each pass's
# ratio to reading and to Qt's pass. `make bench` builds the tools first:
#   bench/parsers.sh BUILD_DIR WORK_DIR RUNS
# Each run starts the four passes one after the other; ratios are taken run by
# run and medians quoted. The three passes must count the same events.
set -euo pipefail
shopt -s inherit_errexit
build=$1 work=$2 runs=${3:-5}
generate=$build/bench/kestrane-bench-generate passes=$build/bench/kestrane-bench-parsers
scratch=$work/times
mkdir -p "$work" "$scratch"
# shellcheck source=bench/measure.sh
source "$(dirname "$0")/measure.sh"

echo "| input | pass | s | ratio to reading | ratio min–max | ratio to Qt | peak MB |"
echo "|---|---|---:|---:|---:|---:|---:|"

compare() {  # compare NAME INPUT
    local name=$1 input; input=$(generated "$2")
    local parser counts=""
    for parser in qt libxml2 sax2; do
        : > "$scratch/$parser.txt"
        counts+="$parser: $("$passes" "$parser" "$input")"$'\n'
    done
    if [ "$(printf %s "$counts" | cut -d' ' -f2- | sort -u | wc -l)" -ne 1 ]; then
        printf "parsers.sh: the passes over %s differ:\n%s" "$input" "$counts" >&2
        exit 1
    fi
    : > "$scratch/read.txt"
    for _ in $(seq "$runs"); do
        for parser in read qt libxml2 sax2; do
            measure "$scratch/$parser.txt" "$passes" "$parser" "$input"
        done
    done
    local mb; mb=$(awk -v b="$(stat -c %s "$input")" 'BEGIN { printf "%.0f", b / 1048576 }')
    for parser in read qt libxml2 sax2; do
        ratios "$scratch/$parser.txt" "$scratch/read.txt" > "$scratch/ratios.txt"
        awk -v n="$name, $mb MB" -v p="$parser" -v t="$(field 1 "$scratch/$parser.txt" | median)" \
            -v r="$(median < "$scratch/ratios.txt")" -v lo="$(sort -g "$scratch/ratios.txt" | head -1)" \
            -v hi="$(sort -g "$scratch/ratios.txt" | tail -1)" -v q="$(ratios "$scratch/$parser.txt" "$scratch/qt.txt" | median)" \
            -v m="$(field 2 "$scratch/$parser.txt" | median)" 'BEGIN {
            printf "| %s | %s | %.3f | %.2f | %.2f–%.2f | %.2f | %.0f |\n", n, p, t, r, lo, hi, q, m / 1024 }'
    done
}

compare "Final Cut Pro, 100,000 titles of 2.6 KB" f100k.xml
compare "Final Cut Pro, 100,000 titles of 3.6 KB" f100k-full.xml
rm -rf "$scratch"
