#!/usr/bin/env bash
# Builds the Debian package: a release build of the programs alone (no tests)
# in build/package, then CPack's DEB generator, which reads the dependencies
# off the installed programs with dpkg-shlibdeps. The .deb lands in build/package.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build/package"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELIN_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr
cmake --build "$build" -j"${JOBS:-2}"
(cd "$build" && cpack -G DEB)
ls "$build"/*.deb
