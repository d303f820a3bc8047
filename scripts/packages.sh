# Sourced by the scripts: installs the Debian packages named in "$@" that are
# missing (as root), or says which to install and stops; and sets jobs, the
# number of parallel build jobs: JOBS where it is set, else every core.
ensurepackages() {
    missing=""
    for p in "$@"; do
        dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "installing:$missing"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null
    else
        echo "missing Debian packages; install them with: sudo apt-get install$missing" >&2
        exit 1
    fi
}

jobs=${JOBS:-$(nproc)}
case $jobs in
    ''|*[!0-9]*|0) echo "JOBS must be a positive whole number, not '$jobs'" >&2; exit 1 ;;
esac
