#!/usr/bin/env bash
# The one list of Debian packages graph3d needs to build, run and test. Installs the missing
# ones; does nothing when all are present.
set -euo pipefail

PACKAGES=(
    # build
    cmake ninja-build g++ pkg-config lld
    # Qt 6: widgets, OpenGL widget, XML, network, SQL with the PostgreSQL driver, test
    qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libqt6sql6-psql
    # lrelease, which compiles the translations at build time; zlib for gzip-compressed GraphML
    qt6-l10n-tools zlib1g-dev
    # 3D scene and sky
    libopenscenegraph-dev libnoise-dev libgl1-mesa-dri
    # the allocator of the viewer (without it, glibc's)
    libmimalloc-dev
    # tests and benchmarks
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    clang-14 libclang-rt-14-dev
    postgresql-15 postgresql-client-15 libpq-dev
    xvfb xauth x11-utils imagemagick libxtst6
    # tests only: other tools reading the GraphML the program writes
    python3-igraph python3-networkx
    # checks by hand of the running viewer under Xvfb: mouse drags and rests
    xdotool
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}"
