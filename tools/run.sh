#!/usr/bin/env bash
# Installs what is missing, builds graph3d and starts the viewer with the bundled sample graph
# (or the GraphML file given as the first argument). Without an X display it starts Xvfb and
# says so. Extra arguments are passed to the viewer.
# Database (optional): set Model.DB.HostName/DbName/UserName/Pass in config/config (or keep the
# password in ~/.pgpass); PGPORT=<port> for a server on another port; without a server the
# viewer runs on local graphs.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DG3D_BUILD_TESTS=OFF \
    >/dev/null
cmake --build build/release -j "$(nproc)" --target graph3d

if [ -z "${DISPLAY:-}" ]; then
    display=95
    while [ -e /tmp/.X11-unix/X$display ]; do display=$((display + 1)); done
    Xvfb :$display -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    trap 'kill $! 2>/dev/null' EXIT
    for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$display ] && break; sleep 0.05; done
    export DISPLAY=:$display
    echo "No display found: the viewer runs on the virtual display $DISPLAY."
fi

if [ $# -eq 0 ] && [ -f tests/fixtures/samples/sample.graphml ]; then
    set -- tests/fixtures/samples/sample.graphml
fi
build/release/graph3d "$@"
