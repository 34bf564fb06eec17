#!/usr/bin/env bash
# Runs every libFuzzer target for SECONDS each, seeded with the test fixtures
# (and the shared fixtures when present). Fails on the first crash, hang,
# sanitizer report or allocation over the limit; the input is left in
# BUILD/fuzz-artifacts/.    fuzz/run.sh BUILD SECONDS
set -euo pipefail
build=$1 seconds=$2
here=$(cd "$(dirname "$0")/.." && pwd)
shared=$here/../shared/fixtures
mkdir -p "$build/fuzz-artifacts"

seed() {  # seed TARGET SOURCE_FOLDERS...: a fresh corpus folder for TARGET
    local corpus=$build/fuzz-corpus/$1; shift
    mkdir -p "$corpus"
    for folder in "$@"; do
        [ -d "$folder" ] && find "$folder" -maxdepth 2 -type f -size -2M -exec cp {} "$corpus/" \;
    done
    echo "$corpus"
}

# seedPackages CORPUS PARENT_FOLDERS...: for every package folder, its playlist,
# packing list and asset map joined by the separator byte 0x1D, the form
# fuzz_package reads, and each document alone in its place.
seedPackages() {
    local corpus=$1; shift
    local parent package cpl pkl am n=0
    for parent in "$@"; do
        [ -d "$parent" ] || continue
        for package in "$parent"/*/; do
            cpl=$(find "$package" -maxdepth 1 -type f -iname '*cpl*.xml' | sort | head -n 1)
            pkl=$(find "$package" -maxdepth 1 -type f -iname '*pkl*.xml' | sort | head -n 1)
            am=$(find "$package" -maxdepth 1 -type f -iname 'assetmap*' | sort | head -n 1)
            n=$((n + 1))
            [ -n "$cpl" ] && cp "$cpl" "$corpus/playlist-$n"
            [ -n "$pkl" ] && { printf '\x1d'; cat "$pkl"; } > "$corpus/packinglist-$n"
            [ -n "$am" ] && { printf '\x1d\x1d'; cat "$am"; } > "$corpus/assetmap-$n"
            [ -n "$cpl" ] && [ -n "$pkl" ] && [ -n "$am" ] &&
                { cat "$cpl"; printf '\x1d'; cat "$pkl"; printf '\x1d'; cat "$am"; } > "$corpus/package-$n"
        done
    done
    echo "$corpus"
}

passed=0
run() {  # run TARGET CORPUS [LIBFUZZER_OPTIONS...]
    local target=$1 corpus=$2; shift 2
    echo "== fuzz_$target for $seconds s"
    # Progress lines of the library go to standard output; libFuzzer reports on standard error.
    ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 UBSAN_OPTIONS=print_stacktrace=1 \
        "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
        -dict="$here/fuzz/$target.dict" -artifact_prefix="$build/fuzz-artifacts/$target-" -print_final_stats=1 "$@" \
        "$corpus" "$here/tests/data/hostile" > /dev/null
    passed=$((passed + 1))
}

# SRT inputs of 100 KB run some 20 times slower than 8 KB ones and reached no
# more code in longer runs; tst_hostile covers long inputs.
run srt "$(seed srt "$here/tests/data/srt" "$shared/srt")" -max_len=8192
run vtt "$(seed vtt "$here/tests/data/vtt")" -max_len=8192
run ass "$(seed ass "$here/tests/data/ass")" -max_len=8192
run finalCutPro "$(seed finalCutPro "$here/tests/data/fcp" "$shared/fcp")"
run ttml "$(seed ttml "$here/tests/data/ttml")"
run cinema "$(seed cinema "$here/tests/data/cinema" "$shared/dcsubtitle" "$shared/dcp-smpte/libdcp_smpte_subtitle_xml" \
    "$shared/dcp-smpte/written-here" "$shared/dcp-smpte/libdcp_timed_text_mxf")"
run package "$(seedPackages "$(seed package)" "$here/tests/data/dcp" "$shared/dcp")"
# Reached only when every target ran clean (set -e stops at the first finding).
echo "fuzz: $passed passed, 0 failed"
