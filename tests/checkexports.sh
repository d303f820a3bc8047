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
check jac_rowscale "libmx.so "
check jac_transpose "libc.so.6 libmx.so "
check jac_matvec "libc.so.6 libmex.so libmx.so "
check jac_lmatmul "libc.so.6 libmx.so "
[ $status -eq 0 ] && echo "exports and needed libraries as expected"
exit $status
