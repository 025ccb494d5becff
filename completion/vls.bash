# bash completion for vls: its slash options and their cancel words, the shorthand dates,
# --help and --version. Words that are no option complete as file names, and a word that
# starts with "/" is offered the host paths it can begin as well.

_vls_options='/P /H /T /FA /24 /NFI /LJF /NEC /NC /JOIN /NF /NV /NH /NT /SVS /N4D /NBB /NCF /EC
/L /ALF /LFN /U /JFS /VL /TT /CLS /FF /AST /ASF /S /1K /NK /CN /E /FR /W /12 /I /NFS /BIOS /M /D
/Y /1 /2 /3 /4 /5 /6 /7 /8 /9 /B /BEF /AFT /ONLY /A: /O: /C" /GT /LT /1ST /? /INFO /ORDER'
# The options whose value is glued to them, so that no blank follows them.
_vls_valued=' /BEF /AFT /ONLY /A: /O: /C" /GT /LT /1ST '

_vls() {
    local line=${COMP_LINE:0:COMP_POINT}
    # The word being completed, taken from the line: bash splits "/O:" at its colon.
    local cur=${line##*[[:space:]]}
    local upper=${cur^^} word
    local candidates=() matches=()
    COMPREPLY=()
    case $cur in
        --*)
            for word in --help --version; do
                [[ $word == "$cur"* ]] && COMPREPLY+=("$word")
            done
            return
            ;;
        /*) ;;
        *) return ;; # file names, through -o default
    esac
    if [[ $upper == /-* ]]; then
        for word in $_vls_options; do
            case $word in
                /A: | /O:) word=${word%:} ;;
                /C\") word=/C ;;
                /\? | /INFO | /ORDER) continue ;;
            esac
            candidates+=("/-${word#/}")
        done
    else
        for word in $_vls_options; do candidates+=("$word"); done
        for word in /AFT /BEF /ONLY; do
            if [[ $upper == "$word"* ]]; then
                candidates+=("${word}TD" "${word}YD" "${word}LW" "${word}LM" "${word}LY")
            fi
        done
    fi
    for word in "${candidates[@]}"; do
        [[ $word == "$upper"* ]] && matches+=("$word")
    done
    if [[ ${#matches[@]} -eq 1 && $_vls_valued == *" ${matches[0]} "* ]]; then
        compopt -o nospace
    fi
    # The case the user types in, and only the text after the word's last colon, which is
    # all that bash replaces.
    local head=
    [[ $cur == *:* ]] && head=${cur%"${cur##*:}"}
    for word in "${matches[@]}"; do
        [[ $cur == *[a-z]* ]] && word=${word,,}
        COMPREPLY+=("${word:${#head}}")
    done
    # An absolute host path begins with "/" too.
    if [[ -z $head ]]; then
        local IFS=$'\n'
        local paths=($(compgen -f -- "$cur"))
        if [[ ${#paths[@]} -gt 0 ]]; then
            compopt -o filenames
            COMPREPLY+=("${paths[@]}")
        fi
    fi
}
complete -o default -F _vls vls
