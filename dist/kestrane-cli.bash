# bash completion for kestrane-cli                         -*- shell-script -*-
# Plain bash: it needs none of bash-completion's helpers, which load it.

# Adds to COMPREPLY the folders that start with $1, and the files that start
# with it and match one of the patterns that follow.
_kestrane_cli_files()
{
    local IFS=$'\n' name pattern
    compopt -o filenames
    for name in $(compgen -f -- "$1"); do
        [[ -d $name ]] && COMPREPLY+=("$name") && continue
        for pattern in "${@:2}"; do
            # shellcheck disable=SC2053 # unquoted: a pattern
            [[ $name == $pattern ]] && COMPREPLY+=("$name") && break
        done
    done
}

_kestrane_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    # bash splits --option=value at the "=".
    if [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi

    case $prev in
        -o | --output | -d | --dcp | --vf | --preview-all | --from-dcp)
            compopt -o filenames
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return ;;
        --preview)
            _kestrane_cli_files "$cur" '*.[pP][nN][gG]'
            return ;;
        -f | --font)
            _kestrane_cli_files "$cur" '*.[tToO][tT][fF]'
            return ;;
        --reel)
            _kestrane_cli_files "$cur" '*.xml*' '*.[mM][xX][fF]'
            return ;;
        -c | --color)
            mapfile -t COMPREPLY < <(compgen -W 'white White yellow Yellow black Black' -- "$cur")
            return ;;
        --standard)
            mapfile -t COMPREPLY < <(compgen -W 'interop smpte' -- "$cur")
            return ;;
        --frame-rate)
            mapfile -t COMPREPLY < <(compgen -W '24 25 30 48 50 60 24000/1001' -- "$cur")
            return ;;
        --source-rate)
            mapfile -t COMPREPLY < <(compgen -W 'sequence 23.976 24 25 30 24000/1001' -- "$cur")
            return ;;
        --encoding)
            mapfile -t COMPREPLY < <(compgen -W "$("$1" --list-encodings 2>/dev/null)" -- "$cur")
            return ;;
        -t | --title | -l | --language | -s | --size | -p | --position | -e | --separation | \
            --playlist-title | --cpl | --from-cpl | --offset | --at)
            return ;;
    esac

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--output --title --language --font --color --size
            --position --separation --dcp --cc --playlist-title --encoding --list-encodings
            --standard --frame-rate --cpl --vf --list --replace --no-wait --source-rate --offset --reel
            --from-dcp --from-cpl --preview --at --preview-all --help --help-all --version' -- "$cur")
        return
    fi
    # The input's type comes from its name, in any letter case.
    _kestrane_cli_files "$cur" '*.srt*' '*.xml*' '*.[sS][rR][tT]' '*.[xX][mM][lL]' '*.[vV][tT][tT]' '*.[aA][sS][sS]' '*.[sS][sS][aA]' \
        '*.[tT][tT][mM][lL]' '*.[dD][fF][xX][pP]' '*.[mM][xX][fF]'
} &&
    complete -F _kestrane_cli kestrane-cli
