#!/usr/bin/env bash
# Entry point: installs what is missing, builds, and runs the chosen job.
#   ./build.sh demo    build, then convert a generated tone and show the result
#   ./build.sh test    build (normal and sanitizer builds) and run every test
#   ./build.sh build   release build in build/, passing any further arguments to CMake
#                      (then: cmake --install build --prefix DIR)
#   ./build.sh bench   benchmarks
#   ./build.sh fuzz    fuzz targets (clang, libFuzzer), each run for a bounded time
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
JOBS=$(nproc 2>/dev/null || echo 2)

install_packages() {
    local missing=()
    local pkg
    while read -r pkg; do
        [[ -z "$pkg" || "$pkg" == \#* ]] && continue
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done < "$ROOT/tools/debian-packages.txt"
    [[ ${#missing[@]} -eq 0 ]] && return 0
    echo "Installing missing Debian packages: ${missing[*]}"
    local sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

configure_and_build() {
    local dir=$1
    shift
    cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja "$@" > /dev/null
    cmake --build "$ROOT/$dir" -j "$JOBS"
}

build_release() {
    configure_and_build build -DCMAKE_BUILD_TYPE=Release "$@"
}

# The tests where threads meet (the module driven by a source on its own
# thread, the host polling the converter, the resampler, job threads sharing
# the sync record), built with ThreadSanitizer; only these targets are built,
# to keep CI short.
TSAN_TARGETS=(codecs_flac_tests module_filter_tests module_pin_tests component_module_tests flac_module_tests resample_tests
    host_unit_tests host_cli_tests host_library_tests host_sync_tests formats_tests quarnel quarnelconv quarnelcomp quarnelmp4
    quarneldecoder)

# One build's tests: "fast" runs the unit tests (label fast), "rest" all others.
ctest_part() {
    local dir=$1 part=$2
    shift 2
    local select=(-L '^fast$')
    [[ "$part" == rest ]] && select=(-LE '^fast$')
    ctest --test-dir "$ROOT/$dir" --output-on-failure -j "$JOBS" "${select[@]}" "$@"
}

run_build_tests() {
    local part=$1
    echo "== tests ($part): release build"
    ctest_part build "$part"
    if [[ "$part" == rest ]]; then
        echo "== tests: the installed package, used by outside projects"
        "$ROOT/tools/check_installed_package.sh" "$ROOT/build"
    fi
    echo "== tests ($part): sanitizer build"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        ctest_part build-sanitize "$part"
    echo "== tests ($part): thread sanitizer build (threaded tests only)"
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        ctest_part build-tsan "$part" -E '_NOT_BUILT$|^examples_run$'
}

# The C++ sources follow .clang-format; a file that does not fails the run
# before anything is built.
check_format() {
    echo "== format: clang-format --dry-run -Werror"
    local files
    mapfile -t files < <(cd "$ROOT" && git ls-files '*.cpp' '*.h')
    (cd "$ROOT" && clang-format --dry-run -Werror "${files[@]}")
}

# Every build's unit tests first, so that a plain fault stops the run early;
# then the module, end-to-end and format tests of each build.
run_tests() {
    check_format
    build_release -DQUARNEL_WERROR=ON
    configure_and_build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUARNEL_SANITIZE=ON -DQUARNEL_WERROR=ON
    cmake -S "$ROOT" -B "$ROOT/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNEL_TSAN=ON \
        -DQUARNEL_WERROR=ON > /dev/null
    cmake --build "$ROOT/build-tsan" -j "$JOBS" --target "${TSAN_TARGETS[@]}"
    run_build_tests fast
    run_build_tests rest
}

run_fuzz() {
    local seconds=${FUZZ_SECONDS:-30}
    CC=clang CXX=clang++ cmake -S "$ROOT" -B "$ROOT/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQUARNEL_FUZZ=ON -DQUARNEL_TESTS=OFF > /dev/null
    local targets
    mapfile -t targets < <(cmake --build "$ROOT/build-fuzz" --target help | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): .*/\1/p')
    cmake --build "$ROOT/build-fuzz" -j "$JOBS" --target "${targets[@]}"
    local target
    for target in "$ROOT"/build-fuzz/fuzz/fuzz_*; do
        [[ -x "$target" ]] || continue
        local name
        name=$(basename "$target")
        echo "== fuzz: $name for ${seconds}s"
        local corpus=("$ROOT/build-fuzz/corpus/$name")
        mkdir -p "${corpus[0]}"
        [[ -d "$ROOT/fuzz/corpus/$name" ]] && corpus+=("$ROOT/fuzz/corpus/$name")
        if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$ROOT/build-fuzz/" "${corpus[@]}" \
            > "$ROOT/build-fuzz/$name.log" 2>&1; then
            tail -n 40 "$ROOT/build-fuzz/$name.log"
            echo "fuzz target $name found a failure; the input is in $ROOT/build-fuzz" >&2
            return 1
        fi
        tail -n 2 "$ROOT/build-fuzz/$name.log"
    done
}

run_bench() {
    build_release -DQUARNEL_BENCH=ON
    local b
    for b in "$ROOT"/build/bench/bench_*; do
        [[ -x "$b" ]] || continue
        echo "== $(basename "$b")"
        "$b"
    done
}

run_demo() {
    build_release
    "$ROOT/tools/demo.sh" "$ROOT/build"
}

job=${1:-}
shift || true
case "$job" in
    build) install_packages; build_release "$@" ;;
    test) install_packages; run_tests ;;
    demo) install_packages; run_demo ;;
    bench) install_packages; run_bench ;;
    fuzz) install_packages; run_fuzz ;;
    *)
        echo "usage: ./build.sh demo|test|build|bench|fuzz" >&2
        exit 2
        ;;
esac
