#!/bin/sh
# checkexports.sh DIR SUFFIX [OBJDUMP]: each plug-in DIR/jac_*SUFFIX exports
# exactly the entry points of its flavour: mexFunction and
# mexfilerequiredapiversion for a MEX file (.mexa64, .mexw64, .mex), Octave's
# installer G<name> and function F<name> for an .oct file. A .mexa64 also
# needs nothing beyond the host libraries, the C library and libpthread.so.0
# (which held the thread functions before glibc 2.34), and binds no C library
# symbol at a version newer than GLIBC_2.17, so that it loads where MATLAB
# runs on an older glibc. ELF files are read with nm, Windows DLLs with
# OBJDUMP (MinGW's by default).
dir=$1
suffix=$2
objdump=${3:-x86_64-w64-mingw32-objdump}
status=0
for name in $(sh "$(dirname "$0")/pluginnames.sh"); do
    file=$dir/$name$suffix
    if [ ! -f "$file" ]; then
        echo "$name: no $file"; status=1; continue
    fi
    case $suffix in
        .oct) fname=F$name; want="G$name _Z${#fname}${fname}RK17octave_value_listi " ;;
        *) want="mexFunction mexfilerequiredapiversion " ;;
    esac
    case $suffix in
        .mexw64) exports=$("$objdump" -p "$file" |
                     sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/{/Table/!p;}' | sed -n 's/.*\] \(.*\)$/\1/p') ;;
        *) exports=$(nm -D --defined-only "$file" | awk '{print $3}') ;;
    esac
    exports=$(echo "$exports" | sort | tr '\n' ' ')
    if [ "$exports" != "$want" ]; then
        echo "$name$suffix: exports '$exports', want '$want'"; status=1
    fi
    if [ "$suffix" = .mexa64 ]; then
        # every plug-in can refuse a call, so every one needs the MEX library
        needed=$(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
        # A plug-in built by the host's own mex on a glibc of 2.34 or later
        # finds the thread functions in the C library (JAC_PTHREAD=optional).
        if [ "$needed" != "libc.so.6 libmex.so libmx.so libpthread.so.0 " ] &&
           { [ "${JAC_PTHREAD:-}" != optional ] || [ "$needed" != "libc.so.6 libmex.so libmx.so " ]; }; then
            echo "$name: needs '$needed', want 'libc.so.6 libmex.so libmx.so libpthread.so.0 '"; status=1
        fi
        newer=$(objdump -T "$file" | grep -o 'GLIBC_[0-9][0-9.]*' | sort -u -V |
                awk '{ split(substr($0, 7), v, "."); if (v[1] > 2 || (v[1] == 2 && v[2] > 17)) print }' | tr '\n' ' ')
        if [ -n "$newer" ]; then
            echo "$name: binds symbols at '$newer', newer than GLIBC_2.17"; status=1
        fi
    fi
done
[ $status -eq 0 ] && echo "$dir: the exports of each $suffix file as expected"
exit $status
