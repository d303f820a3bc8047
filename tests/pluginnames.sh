#!/bin/sh
# pluginnames.sh [LIST]: the plug-ins' names from plugins.txt (the project's
# own by default), one a line, for the test scripts.
sed -n 's/^plugin \([^ ]*\) *$/\1/p' "${1:-$(dirname "$0")/../plugins.txt}"
