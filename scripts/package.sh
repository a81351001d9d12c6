#!/usr/bin/env bash
# Builds the release packages: a release build of the programs alone (no
# tests) in build/package, then CPack, which makes both packages there:
# - orvelin_<version>_<debarch>.deb, the Debian package (its dependencies are
#   read off the installed programs by dpkg-shlibdeps);
# - Orvelin-<version>-linux-<arch>.tar.gz, the portable archive.
# Sign both with scripts/sign-release.sh before publishing (docs/updates.md).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build/package"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELIN_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr
cmake --build "$build" -j"${JOBS:-2}"
(cd "$build" && cpack -G "DEB;TGZ")
ls "$build"/*.deb "$build"/*.tar.gz
