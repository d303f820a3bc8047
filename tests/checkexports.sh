#!/bin/sh
# Each plug-in exports exactly mexFunction and mexfilerequiredapiversion and
# needs nothing beyond the host libraries it calls and the C library (only
# where it calls into it).
dir=$1
status=0
check() {
    file=$dir/$1.mexa64
    want_needed=$2
    exports=$(nm -D --defined-only "$file" | awk '{print $3}' | sort | tr '\n' ' ')
    needed=$(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
    if [ "$exports" != "mexFunction mexfilerequiredapiversion " ]; then
        echo "$1: exports '$exports'"; status=1
    fi
    if [ "$needed" != "$want_needed" ]; then
        echo "$1: needs '$needed', want '$want_needed'"; status=1
    fi
}
# every plug-in can refuse a call, so every one needs the MEX library
for name in jac_rowscale jac_transpose jac_matvec jac_lmatmul; do
    check $name "libc.so.6 libmex.so libmx.so "
done
[ $status -eq 0 ] && echo "exports and needed libraries as expected"
exit $status
