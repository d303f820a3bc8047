#!/bin/sh
# Each plug-in exports exactly mexFunction and mexfilerequiredapiversion,
# needs nothing beyond the host libraries it calls, the C library and
# libpthread.so.0 (which held the thread functions before glibc 2.34), and
# binds no C library symbol at a version newer than GLIBC_2.17, so that it
# loads where MATLAB runs on an older glibc.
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
    newer=$(objdump -T "$file" | grep -o 'GLIBC_[0-9][0-9.]*' | sort -u -V |
            awk '{ split(substr($0, 7), v, "."); if (v[1] > 2 || (v[1] == 2 && v[2] > 17)) print }' | tr '\n' ' ')
    if [ -n "$newer" ]; then
        echo "$1: binds symbols at '$newer', newer than GLIBC_2.17"; status=1
    fi
}
# every plug-in can refuse a call, so every one needs the MEX library
for name in jac_rowscale jac_transpose jac_matvec jac_lmatmul; do
    check $name "libc.so.6 libmex.so libmx.so libpthread.so.0 "
done
[ $status -eq 0 ] && echo "exports, needed libraries and symbol versions as expected"
exit $status
