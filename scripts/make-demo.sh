#!/usr/bin/env bash
# Makes a demo pair of databases through the server on 127.0.0.1:3052 (the private one, or the
# package's with ISC_PASSWORD given):
#   DEMO_DIR/origem.fdb   the register to import, filled, with photos
#   DEMO_DIR/destino.fdb  the register to update: empty tables, its own organs and units
# Usage: make-demo.sh BUILD_DIR DEMO_DIR [generate_register options for the source...]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:?usage: make-demo.sh BUILD_DIR DEMO_DIR}"
DEMO_DIR="${2:?usage: make-demo.sh BUILD_DIR DEMO_DIR}"
shift 2
GENERATOR="$BUILD_DIR/tests/runs/fixtures/generate_register"
[ -x "$GENERATOR" ] || { echo "make-demo.sh: $GENERATOR not built" >&2; exit 1; }
mkdir -p "$DEMO_DIR"
DEMO_DIR="$(cd "$DEMO_DIR" && pwd)"
# isql turns file names through its locale's character type: a UTF-8 one, whatever the caller's,
# so that a folder with accents is reached under the POSIX locale too.
# SYSDBA's password through the environment, never a command line: ISC_PASSWORD when the caller
# gives it (the package's server: read from /etc/importador-firebird/SYSDBA.password), else the
# private server's public one. isql-fb and the generator take it from there.
export ISC_USER="${ISC_USER:-SYSDBA}" ISC_PASSWORD="${ISC_PASSWORD:-quillfern}"
ISQL=(env LC_ALL=C.UTF-8 isql-fb -q -b)

make_db() {  # path, extra DDL files...
  local db="$1"; shift
  rm -f "$db"
  printf "create database '127.0.0.1/3052:%s' page_size 8192 default character set NONE;\ncommit;\n" "$db" \
    | "${ISQL[@]}"
  { echo "set autoddl on;"; cat tests/fixtures/schema.sql "$@"; echo "commit;"; } \
    | "${ISQL[@]}" "127.0.0.1/3052:$db"
}

make_db "$DEMO_DIR/origem.fdb" tests/fixtures/source-view.sql
make_db "$DEMO_DIR/destino.fdb"
"$GENERATOR" --source "$DEMO_DIR/origem.fdb" "$@"
"$GENERATOR" --target "$DEMO_DIR/destino.fdb"
echo "Demo databases ready in $DEMO_DIR"
