#!/usr/bin/env bash
# Runs a Windows program under Wine: quiet, without the Mono and Gecko
# prompts, in the prefix WINEPREFIX names (a temporary one of our own when it
# names none). Wine's loader is not on the PATH on Debian.
set -euo pipefail
wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ -z "${WINEPREFIX:-}" ]; then
    export WINEPREFIX="${TMPDIR:-/tmp}/jacmex-wine-$(id -u)"
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then  # the first run makes the prefix, with noise of its own
    mkdir -p "$WINEPREFIX"
    "$wine" wineboot -i >/dev/null 2>&1 || true
fi
exec "$wine" "$@"
