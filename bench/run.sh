#!/usr/bin/env bash
# Times kestrane-cli against the I/O floors on generated inputs and prints a
# Markdown table.   bench/run.sh BUILD_DIR WORK_DIR RUNS [CASES]
# CASES picks cases by name or shell pattern, separated by spaces or commas
# ("fcp-100k*", "srt-1500,package-1g"); without it every case runs:
#   srt-1500 srt-100k srt-1m vtt-1m ass-1m fcp-1500 fcp-100k fcp-100k-full ttml-100k interop-100k smpte-100k package-1g package-1t
# Each run of a conversion case starts ours, the floor and the streaming floor
# one after the other, and the ratios are taken run by run; medians are quoted.
set -euo pipefail
shopt -s inherit_errexit
build=$1 work=$2 runs=${3:-3}
IFS=', ' read -r -a patterns <<< "${4:-}"
cli=$build/src/kestrane-cli generate=$build/bench/kestrane-bench-generate floor=$build/bench/kestrane-bench-floor
all_cases="srt-1500 srt-100k srt-1m vtt-1m ass-1m fcp-1500 fcp-100k fcp-100k-full ttml-100k interop-100k smpte-100k package-1g package-1t"
scratch=$work/times
mkdir -p "$work" "$scratch"
# shellcheck source=bench/measure.sh
source "$(dirname "$0")/measure.sh"

for pattern in "${patterns[@]}"; do
    matched=no
    for id in $all_cases; do
        # shellcheck disable=SC2053  # the pattern is meant to match as a pattern
        [[ $id == $pattern ]] && matched=yes
    done
    if [ "$matched" = no ]; then
        echo "run.sh: no case matches \"$pattern\" (cases: $all_cases)" >&2
        exit 2
    fi
done

wanted() {  # wanted ID: whether the case was asked for
    [ ${#patterns[@]} -eq 0 ] && return 0
    local pattern
    for pattern in "${patterns[@]}"; do
        # shellcheck disable=SC2053
        [[ $1 == $pattern ]] && return 0
    done
    return 1
}

echo "| case | input MB | output MB | ours s | floor s | ratio | ratio min–max | streaming floor s | ratio to streaming | peak MB | floor peak MB | memory limit MB |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"

conversion() {  # conversion ID NAME INPUT
    wanted "$1" || return 0
    local name=$2 input; input=$(generated "$3")
    local ours=$scratch/ours.txt whole=$scratch/whole.txt streamed=$scratch/stream.txt output
    : > "$ours"; : > "$whole"; : > "$streamed"
    for _ in $(seq "$runs"); do
        rm -rf "$work/out" "$work/floor.out" && mkdir "$work/out"
        measure "$ours" "$cli" -o "$work/out" "$input"
        output=$(stat -c %s "$work"/out/*/subtitle.xml)
        measure "$whole" "$floor" whole "$input" "$output" "$work/floor.out"
        rm -f "$work/floor.out"
        measure "$streamed" "$floor" stream "$input" "$output" "$work/floor.out"
    done
    local ratios=$scratch/ratios.txt streaming=$scratch/streaming-ratios.txt
    ratios "$ours" "$whole" > "$ratios"
    ratios "$ours" "$streamed" > "$streaming"
    awk -v n="$name" -v i="$(stat -c %s "$input")" -v o="$output" \
        -v t="$(field 1 "$ours" | median)" -v f="$(field 1 "$whole" | median)" -v s="$(field 1 "$streamed" | median)" \
        -v r="$(median < "$ratios")" -v lo="$(sort -g "$ratios" | head -1)" -v hi="$(sort -g "$ratios" | tail -1)" \
        -v rs="$(median < "$streaming")" -v m="$(field 2 "$ours" | median)" -v fm="$(field 2 "$whole" | median)" 'BEGIN {
        printf "| %s | %.1f | %.1f | %.3f | %.3f | %.2f | %.2f–%.2f | %.3f | %.2f | %.0f | %.0f | %.0f |\n",
               n, i / 1048576, o / 1048576, t, f, r, lo, hi, s, rs, m / 1024, fm / 1024, 2 * (i + o) / 1048576 + 40 }'
}

conversion srt-1500 "SRT, 1,500 cues" s1500.srt
conversion srt-100k "SRT, 100,000 cues (CRLF)" s100k.srt
conversion srt-1m "SRT, 1,000,000 cues" s1m.srt
conversion vtt-1m "WebVTT, 1,000,000 cues" v1m.vtt
conversion ass-1m "SubStation Alpha, 1,000,000 cues" a1m.ass
conversion fcp-1500 "Final Cut Pro, 1,500 titles" f1500.xml
conversion fcp-100k "Final Cut Pro, 100,000 titles of 2.6 KB" f100k.xml
conversion fcp-100k-full "Final Cut Pro, 100,000 titles of 3.6 KB (every parameter)" f100k-full.xml
conversion ttml-100k "TTML, 100,000 cues" t100k.ttml
conversion interop-100k "Interop DCSubtitle, 100,000 cues" i100k.xml
conversion smpte-100k "SMPTE SubtitleReel, 100,000 cues" m100k.xml

# The package update: the same job on six-reel packages whose sparse picture
# and sound files differ a thousandfold in size.
package() {  # package ID NAME PICTURE_BYTES SOUND_BYTES
    wanted "$1" || return 0
    local name=$2 times=$scratch/package.txt subtitles; subtitles=$(generated s1500.srt)
    : > "$times"
    for _ in $(seq "$runs"); do
        rm -rf "$work/pkg" "$work/out" && mkdir "$work/out"
        "$generate" dcp "$work/pkg" 6 "$3" "$4"
        measure "$times" "$cli" -o "$work/out" -d "$work/pkg" "$subtitles"
    done
    awk -v n="$name" -v t="$(field 1 "$times" | median)" -v m="$(field 2 "$times" | median)" 'BEGIN {
        printf "| %s | | | %.3f | | | | | | %.0f | | |\n", n, t, m / 1024 }'
}
package package-1g "package update, 6 reels, 1 GB of track files" 800000000 200000000
package package-1t "package update, 6 reels, 1 TB of track files" 800000000000 200000000000
rm -rf "$work/pkg" "$work/out" "$work/floor.out" "$scratch"
