#!/usr/bin/env bash
# Builds zuv and runs one of its jobs:
#   ./build.sh sample   build, then convert the bundled EUC-JP sample to Shift_JIS
#   ./build.sh test     build, then run the whole test suite
# Missing prerequisites are installed with apt-get when run as root;
# otherwise the script stops with the command to run.
set -euo pipefail
cd "$(dirname "$0")"

job=${1:-sample}
build=${BUILD_DIR:-build}
case "$job" in
sample | test) ;;
*)
    echo "usage: $0 sample|test" >&2
    exit 2
    ;;
esac

need_pkgs=()
have() { command -v "$1" >/dev/null 2>&1; }
# Adds to the array named $1 each Debian package of the rest not installed.
add_missing() {
    local -n list=$1
    shift
    have dpkg || return 0
    local p
    for p in "$@"; do dpkg -s "$p" >/dev/null 2>&1 || list+=("$p"); done
}
# Installs the packages given (as root with apt-get), or stops with the
# command to run; $1 says what they are for.
install_or_stop() {
    local what=$1
    shift
    [ $# -gt 0 ] || return 0
    if [ "$(id -u)" -eq 0 ] && have apt-get; then
        echo "installing: $*"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" >/dev/null
    else
        echo "missing prerequisites$what; run:" >&2
        echo "  sudo apt-get install -y $*" >&2
        exit 1
    fi
}
have cmake || need_pkgs+=(cmake)
have ninja || need_pkgs+=(ninja-build)
have g++ || need_pkgs+=(g++)
have pkg-config || need_pkgs+=(pkg-config)
[ -f /usr/include/gtest/gtest.h ] || need_pkgs+=(libgtest-dev)
[ -f /usr/include/iconv.h ] || need_pkgs+=(libc6-dev)

install_or_stop "" ${need_pkgs[@]+"${need_pkgs[@]}"}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# The sample needs the command alone; the tests need everything.
if [ "$job" = sample ]; then
    cmake --build "$build" --target zuv_tool
else
    cmake --build "$build"
fi

case "$job" in
sample)
    out="$build/sample.sjis.txt"
    "$build/tools/zuv" --verbose -f AUTO -t SJIS -o "$out" samples/sample.euc.txt
    echo "wrote $out; its first bytes:"
    od -A d -t x1z "$out" | head -n 4
    echo "read back through iconv:"
    iconv -f SHIFT_JIS -t UTF-8 "$out"
    ;;
test)
    (cd "$build" && ctest --output-on-failure -j "$(nproc)")
    # The Python package, built into a virtual environment over Debian's
    # python3 (where python3-pybind11 and Dask live, whatever python3 comes
    # first on PATH) with the core of this build (libzuv_core.a) linked in,
    # then its tests against the C library.
    py_pkgs=()
    add_missing py_pkgs python3-dev python3-venv python3-pybind11 python3-setuptools \
        python3-wheel python3-pytest python3-distributed python3-pandas
    install_or_stop "" ${py_pkgs[@]+"${py_pkgs[@]}"}
    venv="$build/python-venv"
    [ -x "$venv/bin/pip" ] || /usr/bin/python3 -m venv --system-site-packages "$venv"
    ZUV_BUILD_DIR="$PWD/$build" "$venv/bin/pip" install -q --no-build-isolation --no-index ./python
    ZUV_LIBRARY="$PWD/$build/src/libzuv.so" "$venv/bin/python" -m pytest -q python/tests
    # The JavaScript package: the library built for WebAssembly with Debian's
    # clang, lld and wasi-libc, then Node's test runner against the command.
    js_pkgs=()
    have node || js_pkgs+=(nodejs)
    have npm || js_pkgs+=(npm)
    add_missing js_pkgs clang lld wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 \
        libclang-rt-14-dev-wasm32
    install_or_stop " of the JavaScript package (its WebAssembly module)" \
        ${js_pkgs[@]+"${js_pkgs[@]}"}
    # The module the package ships (the sse2 kernels over SIMD128) into
    # js/dist, and the portable one beside, each through the same tests.
    wasm=${WASM_BUILD_DIR:-build-wasm}
    cmake -S . -B "$wasm" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-wasi.cmake >/dev/null
    cmake --build "$wasm" --target zuv_wasm
    cmake -S . -B "$wasm/portable" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-wasi.cmake -DZUV_WASM_SIMD=OFF \
        -DZUV_WASM_OUT="$PWD/$wasm/portable/dist" >/dev/null
    cmake --build "$wasm/portable" --target zuv_wasm
    node js/scripts/build.mjs
    node js/scripts/build.mjs "$wasm/portable/dist"
    (cd js && ZUV_TOOL="$PWD/../$build/tools/zuv" node --test test/*.test.mjs)
    echo "the portable WebAssembly module:"
    (cd js && ZUV_TOOL="$PWD/../$build/tools/zuv" ZUV_JS_DIST="$wasm/portable/dist" \
        node --test test/*.test.mjs)
    ;;
*)
    echo "usage: $0 sample|test" >&2
    exit 2
    ;;
esac
