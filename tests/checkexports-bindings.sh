#!/usr/bin/env bash
# checkexports-bindings.sh DIR...: Octave loads plug-ins globally, so a symbol
# one plug-in exports can serve another's reference. Each folder's
# plug-ins are loaded and called in one Octave, every symbol bound at load
# (LD_BIND_NOW) with the dynamic linker's record of its bindings, and no
# plug-in may bind a symbol to another plug-in.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for dir in "$@"; do
    rm -f "$work"/bindings.*
    # jac_matvec first: a plug-in loaded later would bind to what it exports
    LD_BIND_NOW=1 LD_DEBUG=bindings LD_DEBUG_OUTPUT="$work/bindings" \
    octave-cli --no-gui --norc --quiet --eval "
      addpath ('$dir');
      jac_matvec (sparse (1), 1); jac_rowscale (1, sparse (1));
      jac_transpose (sparse (1), 1); jac_lmatmul (sparse (1), sparse (1)); jac_sum (sparse (1), sparse (1));
      assert (strcmp (fileparts (which ('jac_lmatmul')), '$dir'))" 2>&1 |
        grep -v "ignoring const execution_exception" || true
    [ -n "$(ls "$work"/bindings.* 2>/dev/null)" ] || { echo "$dir: no record of bindings"; status=1; continue; }
    # lines: binding file <from> [0] to <to> [0]: normal symbol `<name>'
    crossed=$(cat "$work"/bindings.* |
        sed -n 's/.*binding file \([^ ]*\) \[[0-9]*\] to \([^ ]*\) \[[0-9]*\]: .* `\([^'\'']*\)'\''.*/\1 \2 \3/p' |
        awk '$1 ~ /\/jac_[a-z]*\.[a-z0-9]*$/ && $2 ~ /\/jac_[a-z]*\.[a-z0-9]*$/ && $1 != $2')
    loaded=$(cat "$work"/bindings.* | grep -c "binding file .*/jac_[a-z]*\.[a-z0-9]* " || true)
    if [ -n "$crossed" ]; then
        echo "$dir: a plug-in binds to another's symbols:"; echo "$crossed"; status=1
    elif [ "$loaded" -eq 0 ]; then
        echo "$dir: no binding of a plug-in was recorded"; status=1
    else
        echo "$dir: $loaded bindings from the plug-ins, none to another plug-in"
    fi
done
exit $status
