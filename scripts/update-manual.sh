#!/usr/bin/env bash
# Rewrites the SYNOPSIS and OPTIONS sections of man/quillon-batch.1 from quillon-batch's options
# table (options_test fails until this is run after the table changes).
# usage: scripts/update-manual.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
program="${1:-build/release}/src/cli/quillon-batch"
sections=$("$program" --manual-sections)
page=man/quillon-batch.1
python3 - "$page" "$sections" <<'PY'
import sys
path, sections = sys.argv[1], sys.argv[2] + "\n"
text = open(path, encoding="utf-8").read()
synopsis = sections[:sections.index(".SH OPTIONS\n")]
options = sections[len(synopsis):]
def splice(text, head, nxt, body):
    a = text.index(head)
    b = text.index(nxt, a)
    return text[:a] + body + text[b:]
text = splice(text, ".SH SYNOPSIS\n", ".SH DESCRIPTION\n", synopsis)
text = splice(text, ".SH OPTIONS\n", ".SH EXIT STATUS\n", options)
open(path, "w", encoding="utf-8").write(text)
PY
