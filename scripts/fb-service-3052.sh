#!/usr/bin/env bash
# Sets up the Firebird server the program expects, from the source tree, the one way there is:
# the package importador-patrimonio-servidor (packaging/servidor/), made here by
# scripts/package.sh and installed with apt. It runs Debian's Firebird 3 as the user firebird
# on 127.0.0.1:3052 beside Debian's own service on 3050, with SYSDBA's password in
# /etc/importador-firebird/SYSDBA.password (root and the group firebird read it); see the
# README's "The server as Debian runs it".
# Run as root:
#   fb-service-3052.sh                    install the package (again: keeps the users and the
#                                         password) and start
#   fb-service-3052.sh --operator USER    also add USER to the group firebird
#   fb-service-3052.sh --tests-password   only on a machine that runs the tests: SYSDBA gets the
#                                         tests' public password (quillfern), in that file too,
#                                         for the tests' own tools give it; a new random one
#                                         comes back with: rm that file, then a restart
#   fb-service-3052.sh --stop             stop the server (the package stays installed)
#   BUILD_DIR   the configured build folder the package is made from (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGE=importador-patrimonio-servidor
UNIT=importador-firebird.service
HELPER=/usr/lib/$PACKAGE/importador-firebird

[ "$(id -u)" -eq 0 ] || { echo "fb-service-3052: run it as root (sudo)" >&2; exit 1; }

OPERATORS=()
STOP=0
TESTS_PASSWORD=0
while [ $# -gt 0 ]; do
  case "$1" in
    --operator) OPERATORS+=("${2:?--operator needs a user name}"); shift 2 ;;
    --stop) STOP=1; shift ;;
    --tests-password) TESTS_PASSWORD=1; shift ;;
    *) echo "fb-service-3052: unknown argument $1" >&2; exit 2 ;;
  esac
done

systemd_runs() { [ -d /run/systemd/system ] && command -v systemctl >/dev/null; }

if ((STOP)); then
  if systemd_runs; then systemctl stop "$UNIT"; fi
  if [ -x "$HELPER" ]; then "$HELPER" stop; fi
  echo "fb-service-3052: stopped"
  exit 0
fi

# What this script wrote itself before the package existed would be taken for an administrator's
# files (a unit in /etc overrides the package's): gone, but for the users and the registers.
if ! dpkg-query -W -f='${Status}' "$PACKAGE" 2>/dev/null | grep -q 'ok installed'; then
  if [ -f "/etc/systemd/system/$UNIT" ]; then
    systemd_runs && systemctl disable --now "$UNIT" 2>/dev/null || true
    rm -f "/etc/systemd/system/$UNIT"
  fi
  rm -rf /etc/importador-firebird/intl
  rm -f /etc/importador-firebird/{firebird.conf,databases.conf,plugins.conf,firebird.msg}
fi

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
deb="$(SERVER_ONLY=1 PACKAGE_DIR="$tmp" bash scripts/package.sh)"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --reinstall "$deb"

for user in "${OPERATORS[@]}"; do
  # Debian's way; it takes effect at the user's next login.
  adduser --quiet "$user" firebird
  echo "fb-service-3052: $user is in the group firebird from the next login on"
done

if ((TESTS_PASSWORD)); then
  # With the server stopped: the embedded engine changes the password without knowing the old
  # one, as the package does. Through standard input, so that no command line holds it.
  if systemd_runs; then systemctl stop "$UNIT"; fi
  "$HELPER" stop
  printf "alter user SYSDBA password 'quillfern' using plugin Srp;\ncommit;\n" |
    setpriv --reuid=firebird --regid=firebird --init-groups -- env LC_ALL=C.UTF-8 \
      FIREBIRD=/var/lib/importador-firebird/root isql-fb -q -b -user SYSDBA \
      /var/lib/importador-firebird/system/security3.fdb
  sed -i 's/^ISC_PASSWORD=.*/ISC_PASSWORD="quillfern"/' /etc/importador-firebird/SYSDBA.password
  echo "fb-service-3052: SYSDBA has the tests' public password; this machine is for tests only"
fi

# The install starts the server only where the system lets packages start services (not in a
# chroot or a container that forbids it): started here in any case.
if systemd_runs; then systemctl start "$UNIT"; else "$HELPER" start; fi
"$HELPER" wait
echo "fb-service-3052: Firebird answers on 127.0.0.1:3052 as the user firebird ($PACKAGE)"
