#!/usr/bin/env bash
# Builds the GraphML reader's libFuzzer target with clang-14 (AddressSanitizer and
# UndefinedBehaviorSanitizer) in <builddir>, replays the regression fixtures, then fuzzes for
# a bounded time (G3D_FUZZ_SECONDS, default 45). Exits non-zero on a crash; each crashing
# input is copied to tests/fixtures/graphml/fuzz-<hash>.graphml so that it stays a
# regression fixture (replayed here and read by the reader's unit tests).
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../../.." && pwd)
BUILD=${1:?usage: run.sh <builddir>}
SECONDS_TO_RUN=${G3D_FUZZ_SECONDS:-45}
FIXTURES="$ROOT/tests/fixtures/graphml"

mkdir -p "$BUILD"
cmake -S "$HERE" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++-14 >"$BUILD/configure.log" 2>&1 \
    || { cat "$BUILD/configure.log"; exit 1; }
cmake --build "$BUILD" >"$BUILD/build.log" 2>&1 || { cat "$BUILD/build.log"; exit 1; }

FUZZER="$BUILD/graphml_fuzzer"
CORPUS="$BUILD/corpus"
ARTIFACTS="$BUILD/artifacts"
rm -rf "$ARTIFACTS"
mkdir -p "$CORPUS" "$ARTIFACTS"
cp "$FIXTURES"/*.graphml "$CORPUS"/ 2>/dev/null

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

echo "replaying $(ls "$FIXTURES"/*.graphml | wc -l) fixtures"
if ! "$FUZZER" -runs=1 "$FIXTURES"/*.graphml >"$BUILD/replay.log" 2>&1; then
    tail -40 "$BUILD/replay.log"
    echo "a fixture crashes the reader"
    exit 1
fi

echo "fuzzing for ${SECONDS_TO_RUN}s"
timeout --kill-after=10 $((SECONDS_TO_RUN + 30)) "$FUZZER" \
    -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -dict="$HERE/graphml.dict" -artifact_prefix="$ARTIFACTS/" -print_final_stats=1 \
    "$CORPUS" >"$BUILD/fuzz.log" 2>&1
rc=$?
tail -15 "$BUILD/fuzz.log"

found=0
for artifact in "$ARTIFACTS"/*; do
    [ -f "$artifact" ] || continue
    found=1
    hash=$(sha1sum "$artifact" | cut -c1-12)
    cp "$artifact" "$FIXTURES/fuzz-$hash.graphml"
    echo "crash input kept as tests/fixtures/graphml/fuzz-$hash.graphml"
done
if [ $rc -ne 0 ] || [ $found -ne 0 ]; then
    echo "the fuzzer found a problem (exit $rc)"
    exit 1
fi
echo "no crash"
