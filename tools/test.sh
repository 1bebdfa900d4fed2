#!/usr/bin/env bash
# Installs what is missing, builds graph3d three ways and runs every test:
#   build/asan    all tests under AddressSanitizer + UndefinedBehaviorSanitizer
#   build/tsan    the thread tests under ThreadSanitizer
# Starts its own X server (Xvfb) for the GUI tests and stops it at the end; the database
# tests start and stop their own PostgreSQL cluster. Exits non-zero when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

bash tools/deps.sh || { echo "dependency installation failed"; exit 1; }

JOBS=$(nproc)
# Many tests mostly wait (timers of the GUI tests, database servers starting): two more than the
# cores keeps the cores busy meanwhile.
TEST_JOBS=$((JOBS + 2))
rc=0
step() { echo; echo "== $*"; }

configure() { # dir, extra cmake args...
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$dir.configure.log" 2>&1 \
        || { cat "$dir.configure.log"; return 1; }
}
mkdir -p build

step "build (AddressSanitizer + UBSan)"
# The benchmarks are compiled here too (never run, so without optimisation), so they cannot rot
# unseen.
configure build/asan -DG3D_SANITIZE=address -DG3D_BUILD_BENCH=ON \
    && cmake --build build/asan -j "$JOBS" || rc=1

step "build (ThreadSanitizer, thread tests)"
configure build/tsan -DG3D_SANITIZE=thread -DG3D_BUILD_BENCH=OFF -DG3D_ONLY_THREAD_TESTS=ON \
    && cmake --build build/tsan -j "$JOBS" --target g3d_thread_tests || rc=1

# One X server for every GUI test of this run, on a display number nobody uses.
display=90
while [ -e /tmp/.X11-unix/X$display ] || [ -e /tmp/.X$display-lock ]; do display=$((display + 1)); done
Xvfb :$display -screen 0 1280x1024x24 -nolisten tcp >build/xvfb.log 2>&1 &
XVFB_PID=$!
trap 'kill $XVFB_PID 2>/dev/null; wait $XVFB_PID 2>/dev/null' EXIT
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$display ] && break; sleep 0.05; done
export DISPLAY=:$display
export LIBGL_ALWAYS_SOFTWARE=1
# One rasterising thread per GL context. Mesa's software rasteriser can hang in the
# display's teardown at a test program's exit when a frame was just queued: threads that
# took the frame wait at a barrier for threads that took the exit. The pictures are the same
# with any number of threads, and the GUI tests run side by side anyway.
export LP_NUM_THREADS=1

if [ -x tests/manager/fuzz/run.sh ]; then
    step "fuzzing the GraphML reader"
    tests/manager/fuzz/run.sh "$ROOT/build/fuzz" || rc=1
fi

step "thread tests under ThreadSanitizer"
ctest --test-dir build/tsan -L thread -j "$TEST_JOBS" --output-on-failure || rc=1

step "all tests under AddressSanitizer + UBSan"
ctest --test-dir build/asan -j "$TEST_JOBS" --output-on-failure || rc=1

exit $rc
