#!/usr/bin/env bash
# Times kestrane-cli against the I/O floor on generated inputs and prints a
# Markdown table. Runs are paired (ours, floor, ours, floor, ...) and medians
# are quoted.   bench/run.sh BUILD_DIR WORK_DIR RUNS
set -euo pipefail
build=$1 work=$2 runs=${3:-3}
cli=$build/src/kestrane-cli generate=$build/bench/kestrane-bench-generate floor=$build/bench/kestrane-bench-floor
mkdir -p "$work"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }

# measure OUTFILE COMMAND...: appends "seconds peak_kb" of one run to OUTFILE.
measure() {
    local into=$1; shift
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" > /dev/null
    cat "$work/time.txt" >> "$into"
}

echo "| case | input MB | output MB | ours s | floor s | ratio | peak MB | memory limit MB |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|"

conversion() {  # conversion NAME INPUT
    local name=$1 input=$2 ours=$work/ours.txt floors=$work/floor.txt
    : > "$ours"; : > "$floors"
    for _ in $(seq "$runs"); do
        rm -rf "$work/out" && mkdir "$work/out"
        measure "$ours" "$cli" -o "$work/out" "$input"
        local output; output=$(stat -c %s "$work"/out/*/subtitle.xml)
        measure "$floors" "$floor" "$input" "$output" "$work/floor.out"
    done
    local in_bytes; in_bytes=$(stat -c %s "$input")
    local t f m
    t=$(cut -d' ' -f1 "$ours" | median); f=$(cut -d' ' -f1 "$floors" | median); m=$(cut -d' ' -f2 "$ours" | median)
    awk -v n="$name" -v i="$in_bytes" -v o="$output" -v t="$t" -v f="$f" -v m="$m" 'BEGIN {
        printf "| %s | %.1f | %.1f | %.2f | %.2f | %.2f | %.0f | %.0f |\n", n, i / 1048576, o / 1048576, t, f, (f > 0 ? t / f : 0),
               m / 1024, 2 * (i + o) / 1048576 + 40 }'
}

[ -f "$work/s1500.srt" ] || "$generate" srt 1500 "$work/s1500.srt"
[ -f "$work/s100k.srt" ] || "$generate" srt 100000 "$work/s100k.srt" crlf
[ -f "$work/s1m.srt" ] || "$generate" srt 1000000 "$work/s1m.srt"
[ -f "$work/f1500.xml" ] || "$generate" fcp 1500 "$work/f1500.xml"
[ -f "$work/f100k.xml" ] || "$generate" fcp 100000 "$work/f100k.xml"
conversion "SRT, 1,500 cues" "$work/s1500.srt"
conversion "SRT, 100,000 cues (CRLF)" "$work/s100k.srt"
conversion "SRT, 1,000,000 cues" "$work/s1m.srt"
conversion "Final Cut Pro, 1,500 titles" "$work/f1500.xml"
conversion "Final Cut Pro, 100,000 titles" "$work/f100k.xml"

# The package update: the same job on packages whose sparse picture and
# sound files differ a thousandfold in size.
package() {  # package NAME PICTURE_BYTES SOUND_BYTES
    local name=$1 times=$work/package.txt
    : > "$times"
    for _ in $(seq "$runs"); do
        rm -rf "$work/pkg" "$work/out" && mkdir "$work/out"
        "$generate" dcp "$work/pkg" "$2" "$3"
        measure "$times" "$cli" -o "$work/out" -d "$work/pkg" "$work/s1500.srt"
    done
    local t m; t=$(cut -d' ' -f1 "$times" | median); m=$(cut -d' ' -f2 "$times" | median)
    printf "| %s | | | %.2f | | | %.0f | |\n" "$name" "$t" "$(awk -v m="$m" 'BEGIN { print m / 1024 }')"
}
package "package update, 1 GB of track files" 800000000 200000000
package "package update, 1 TB of track files" 800000000000 200000000000
rm -rf "$work/pkg" "$work/out" "$work/floor.out"
