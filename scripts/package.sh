#!/usr/bin/env bash
# Builds the program and makes its two Debian packages with CPack: importador-patrimonio (the
# program) and importador-patrimonio-servidor (its Firebird server); prints their paths, the
# program's first.
#   BUILD_DIR        build folder the packages are made from (default: build, the one test.sh uses)
#   PACKAGE_DIR      where the .deb files go (default: $BUILD_DIR/package)
#   PACKAGE_VERSION  the packages' version (default: the project's)
#   SERVER_ONLY=1    only the server's package: it holds no compiled file, so nothing is built
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >&2
BUILD_DIR="${BUILD_DIR:-build}"
PACKAGE_DIR="${PACKAGE_DIR:-$BUILD_DIR/package}"

# A sanitizer or fuzzing build is no program to hand to an operator.
if [ -f "$BUILD_DIR/CMakeCache.txt" ] &&
  grep -Eq '^IMPORTADOR_(SANITIZE|FUZZ):BOOL=(ON|1|TRUE|YES)$' "$BUILD_DIR/CMakeCache.txt"; then
  echo "package: $BUILD_DIR is a sanitizer or fuzzing build; choose another BUILD_DIR" >&2
  exit 1
fi

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIMPORTADOR_WERROR=ON \
  -DIMPORTADOR_PACKAGE_VERSION="${PACKAGE_VERSION:-}" >&2
components=()
if [ "${SERVER_ONLY:-0}" = 1 ]; then
  components=(-D CPACK_COMPONENTS_ALL=servidor)
else
  # Only the program: cpack installs nothing else, so the tests need not be built for it.
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target importador >&2
fi

mkdir -p "$PACKAGE_DIR"
PACKAGE_DIR="$(cd "$PACKAGE_DIR" && pwd)"
names=(importador-patrimonio importador-patrimonio-servidor)
[ "${SERVER_ONLY:-0}" = 1 ] && names=(importador-patrimonio-servidor)
# A package left by an earlier version would be taken for this one below.
rm -rf "$PACKAGE_DIR/cpack"
for name in "${names[@]}"; do rm -f "$PACKAGE_DIR/${name}"_*.deb; done
(cd "$BUILD_DIR" && cpack -G DEB "${components[@]}" -B "$PACKAGE_DIR/cpack" >&2)
for name in "${names[@]}"; do
  debs=("$PACKAGE_DIR"/cpack/"${name}"_*.deb)
  if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "package: cpack made no single $name package" >&2
    exit 1
  fi
  mv "${debs[0]}" "$PACKAGE_DIR"/
  echo "$PACKAGE_DIR/$(basename "${debs[0]}")"
done
rm -rf "$PACKAGE_DIR/cpack"
