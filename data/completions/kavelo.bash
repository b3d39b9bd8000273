# bash completion for kavelo

_kavelo()
{
    local cur prev words cword
    _init_completion || return

    local commands="capture settings ocr scan suggest run ask usage device-id"
    local images='@(png|PNG|jpg|JPG|jpeg|JPEG|bmp|BMP|gif|GIF|webp|WEBP|tif|TIF|tiff|TIFF|ppm|pgm|pbm)'

    if [[ $cword -eq 1 ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version --reset" -- "$cur"))
        return
    fi

    case ${words[1]} in
        capture)
            case $prev in
                --output) _filedir '@(png|PNG)'; return ;;
            esac
            COMPREPLY=($(compgen -W "--output --help" -- "$cur"))
            ;;
        ocr)
            case $prev in
                --scale) COMPREPLY=($(compgen -W "1 2" -- "$cur")); return ;;
            esac
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "--json --scale --help" -- "$cur"))
            else
                _filedir "$images"
            fi
            ;;
        scan|suggest|ask)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "--help" -- "$cur"))
            elif [[ $cword -eq 2 ]]; then
                _filedir "$images"
            fi
            ;;
        run)
            case $prev in
                --output|-o) _filedir; return ;;
            esac
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "--output --help" -- "$cur"))
            elif [[ $cword -eq 2 ]]; then
                COMPREPLY=($(compgen -W "extract-code extract-table summarize-text translate-text
                    explain-error decode-qr-code blur-sensitive-info save-contact
                    create-calendar-event create-linear-issue" -- "$cur"))
            else
                _filedir "$images"
            fi
            ;;
        usage)
            COMPREPLY=($(compgen -W "--json --help" -- "$cur"))
            ;;
        settings|device-id)
            COMPREPLY=($(compgen -W "--help" -- "$cur"))
            ;;
    esac
} &&
    complete -F _kavelo kavelo
