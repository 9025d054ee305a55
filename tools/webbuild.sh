#!/bin/sh
# Builds the browser version (brelux.html and what it loads) into the directory given
# (default build-web) with Debian's emscripten. emcc needs Debian's python3 and its node
# modules (acorn), whatever python3 and node come first on PATH.
set -e
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build-web}
jobs=${JOBS:-4}
if ! command -v emcmake >/dev/null 2>&1; then
    echo "webbuild: emscripten is not installed (make deps installs it)" >&2
    exit 1
fi
export PATH="/usr/bin:$PATH"
export NODE_PATH=/usr/share/nodejs
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    emcmake cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DBRELUX_TESTS=OFF
fi
cmake --build "$build_dir" -j "$jobs"
