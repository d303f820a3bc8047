#!/bin/sh
# Each Windows plug-in exports exactly mexFunction and mexfilerequiredapiversion
# (checkexports.sh), imports only from the host's libmx.dll and libmex.dll, msvcrt.dll and
# KERNEL32.dll (so no C++ runtime DLL), and carries x64 unwind data (.pdata),
# through which MATLAB unwinds its frames on an error. The folder holds no
# DLL: a user copies it whole, and MATLAB's own libmx.dll and libmex.dll must
# be the ones the plug-ins find.
dir=$1
objdump=${2:-x86_64-w64-mingw32-objdump}
status=0
for dll in "$dir"/*.dll; do
    [ -e "$dll" ] && { echo "the plug-ins' folder holds $(basename "$dll")"; status=1; }
done
for name in $(sh "$(dirname "$0")/pluginnames.sh"); do
    file=$dir/$name.mexw64
    dump=$("$objdump" -p "$file") || { echo "$name: cannot read $file"; status=1; continue; }
    imports=$(echo "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort | tr '\n' ' ')
    for dll in $imports; do
        case $dll in
            libmx.dll|libmex.dll|msvcrt.dll|KERNEL32.dll) ;;
            *) echo "$name: imports from $dll"; status=1 ;;
        esac
    done
    if ! "$objdump" -h "$file" | grep -q ' \.pdata '; then
        echo "$name: no .pdata section"; status=1
    fi
done
sh "$(dirname "$0")/checkexports.sh" "$dir" .mexw64 "$objdump" || status=1
[ $status -eq 0 ] && echo "exports, imports and unwind data as expected"
exit $status
