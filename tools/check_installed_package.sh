#!/usr/bin/env bash
# Installs a build into a temporary prefix and builds the examples against that
# prefix as an outside project, with find_package(quarnel) and with pkg-config
# (through CMake and on a plain compiler command line), then runs them. A COM-only
# host is built against quarnel-runtime. Nothing but the prefix is used.
#   tools/check_installed_package.sh <build dir>
set -euo pipefail
build=${1:?usage: tools/check_installed_package.sh <build dir>}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quarnel-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cxx=${CXX:-c++}

cmake --install "$build" --prefix "$prefix" > /dev/null
moduledir=$prefix/lib/quarnel
readelf -d "$moduledir/quarnelconv.so" | grep -q 'RUNPATH.*\$ORIGIN/\.\.' ||
    { echo "the installed module has no RUNPATH to its runtime" >&2; exit 1; }
run_examples() { "$root/examples/check_examples.sh" "$1" "$moduledir"; }

echo "== examples against the installed prefix: find_package(quarnel)"
cmake -S "$root/examples" -B "$work/find-package" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" > /dev/null
cmake --build "$work/find-package" > /dev/null
run_examples "$work/find-package"

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
echo "== examples against the installed prefix: pkg-config quarnel"
cmake -S "$root/examples" -B "$work/pkg-config" -G Ninja -DQUARNEL_EXAMPLES_PKGCONFIG=ON > /dev/null
cmake --build "$work/pkg-config" > /dev/null
run_examples "$work/pkg-config"

echo "== examples built with the documented compiler commands (no LD_LIBRARY_PATH)"
mkdir -p "$work/plain"
# shellcheck disable=SC2046 # pkg-config prints several words
"$cxx" -O1 -o "$work/plain/wav_to_flac" "$root/examples/wav_to_flac.cpp" $(pkg-config --cflags --libs quarnel sndfile)
# shellcheck disable=SC2046
"$cxx" -O1 -o "$work/plain/host_encoder" "$root/examples/host_encoder.cpp" $(pkg-config --cflags --libs quarnel) \
    -DQUARNEL_EXAMPLE_MODULE_DIR="\"$(pkg-config --variable=moduledir quarnel)\""
run_examples "$work/plain"

echo "== a COM-only host against pkg-config quarnel-runtime"
cat > "$work/plain/com_only.cpp" <<'CPP'
#include <quarnel/quarnelconv.h>
#include <cstdio>
int main()
{
    CoInitialize(nullptr);
    IQuarnelConv10 *pControl = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_QuarnelConverter, nullptr, CLSCTX_INPROC_SERVER, IID_IQuarnelConv10,
                                  reinterpret_cast<void **>(&pControl));
    DWORD dwValue = 0;
    if (SUCCEEDED(hr)) {
        hr = pControl->GetOutputFormatValue(&dwValue);
        pControl->Release();
    }
    CoUninitialize();
    std::printf("0x%08X 0x%08X\n", static_cast<unsigned>(hr), static_cast<unsigned>(dwValue));
    return hr == S_OK && dwValue == 0x00010010 ? 0 : 1;
}
CPP
# shellcheck disable=SC2046
"$cxx" -o "$work/plain/com_only" "$work/plain/com_only.cpp" $(pkg-config --cflags --libs quarnel-runtime)
QUARNEL_REGISTRY=$work/registry QUARNEL_MODULE_PATH=$moduledir "$work/plain/com_only" > /dev/null ||
    { echo "the COM-only host cannot create the converter" >&2; exit 1; }
echo "com_only: the converter is created and answers through IQuarnelConv10"
