# Helpers of the benchmark scripts, sourced by them. $work names the folder of
# the generated inputs, $scratch a folder for the times of the runs.

export LC_ALL=C  # a decimal point in $EPOCHREALTIME and awk

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
field() { cut -d' ' -f"$1" "$2"; }

# ratios A B: the ratio of each run's seconds in A to the same run's in B, one a line.
ratios() { paste -d' ' <(field 1 "$1") <(field 1 "$2") | awk '{ print $1 / $2 }'; }

# measure INTO COMMAND...: appends "seconds peak_kb" of one run to INTO. The
# shell's clock gives microseconds; /usr/bin/time, started for every command
# alike, gives the peak memory.
measure() {
    local into=$1; shift
    local start=$EPOCHREALTIME
    /usr/bin/time -f %M -o "$scratch/peak.txt" "$@" > /dev/null
    local end=$EPOCHREALTIME
    echo "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }') $(cat "$scratch/peak.txt")" >> "$into"
}

# generated NAME: prints the path of a generated input in $work, written on
# first use.
generated() {
    local path=$work/$1
    if [ ! -f "$path" ]; then
        case $1 in
        s1500.srt) "$generate" srt 1500 "$path.part" ;;
        s100k.srt) "$generate" srt 100000 "$path.part" crlf ;;
        s1m.srt) "$generate" srt 1000000 "$path.part" ;;
        v1m.vtt) "$generate" vtt 1000000 "$path.part" ;;
        a1m.ass) "$generate" ass 1000000 "$path.part" ;;
        f1500.xml) "$generate" fcp 1500 "$path.part" ;;
        f100k.xml) "$generate" fcp 100000 "$path.part" ;;
        f100k-full.xml) "$generate" fcp 100000 "$path.part" full ;;
        t100k.ttml) "$generate" ttml 100000 "$path.part" ;;
        i100k.xml) "$generate" interop 100000 "$path.part" ;;
        m100k.xml) "$generate" smpte 100000 "$path.part" ;;
        esac
        mv "$path.part" "$path"
    fi
    echo "$path"
}
