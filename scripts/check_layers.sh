#!/usr/bin/env bash
# Fails, naming the file and the line, when a source file includes a header of a layer above its
# own, or when a library that must build without Qt includes a Qt header. The layers, from the top:
# app → ui → document → processing → regex, text → core, and cli beside ui (it may use document
# and processing, never the windows).
set -euo pipefail
cd "$(dirname "$0")/.."

# The folders under src/ that each folder's files may include from.
declare -A allowed=(
    [core]="core"
    [text]="text core"
    [regex]="regex core"
    [processing]="processing regex text core"
    [document]="document processing regex text core"
    [cli]="cli document processing regex text core"
    [ui]="ui document processing regex text core"
    [app]="app ui document processing regex text core"
)
# Libraries that the command line and the tests link without Qt.
without_qt=" core text regex processing document "

status=0
while IFS= read -r file; do
    layer=${file#src/}
    layer=${layer%%/*}
    if [ -z "${allowed[$layer]+set}" ]; then
        echo "check_layers: $file: src/$layer is not a known layer; add it to scripts/check_layers.sh" >&2
        status=1
        continue
    fi
    while IFS= read -r hit; do
        line=${hit%%:*}
        target=${hit#*:}
        if [ "${target:0:1}" = '"' ]; then
            inner=${target:1:-1}
            folder=${inner%%/*}
            [ "$folder" = "$inner" ] && continue
            if [ -d "src/$folder" ] && [[ " ${allowed[$layer]} " != *" $folder "* ]]; then
                echo "check_layers: $file:$line: src/$layer may not include $target" >&2
                status=1
            fi
        elif [[ "$without_qt" == *" $layer "* && "$target" =~ ^\<Q ]]; then
            echo "check_layers: $file:$line: src/$layer must build without Qt but includes $target" >&2
            status=1
        fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" |
             sed -E 's/^([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*([<"][^>"]*[>"]).*/\1:\2/')
done < <(git ls-files -- 'src/*.cpp' 'src/*.h')
exit $status
