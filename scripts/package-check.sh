#!/usr/bin/env bash
# Run by hand, as root (or with sudo); a few minutes, so not in CI. Builds the two Debian
# packages (importador-patrimonio and importador-patrimonio-servidor), and again at a higher
# version, and the server's package of 0.1 from the history, and shows in a fresh Debian 12
# chroot, as an administrator and an operator have them:
#   1. both packages install with apt (Debian's Firebird and what they recommend come along),
#      starting nothing where policy-rc.d forbids it, as chroots do; the check starts it then;
#   2. the server answers on 127.0.0.1:3052 as SYSDBA, run by the user firebird, with the random
#      password of /etc/importador-firebird/SYSDBA.password (root:firebird 0640) only;
#   3. 3050 stays Debian's own service's;
#   4. an ordinary user in the group firebird imports, with the installed program under Xvfb
#      driven as an operator drives it, the demo pair (scripts/make-demo.sh) placed in the
#      server's data folder, to "Importação concluída.", makes a photo-only pass, and imports
#      from the command line;
#   5. an account outside the group firebird gets nowhere with the program's public password
#      (Debian's security database, a register, a new file), nor with the program; with the
#      right password it would get in;
#   6. the packages of the higher version upgrade over them, keeping the users, the password
#      and the data;
#   7. apt remove, then apt purge, leave every database file of the data folder in place, take
#      the password, and nothing answers on 3052 afterwards;
#   8. the server's package of 0.1 (the public password), upgraded to this one: the password
#      changes, the data stays; purged again;
#   9. lintian finds no error in the packages (and the menu entry and AppStream data are valid).
# Each case of the server's access is a row of the table printed at the end.
# Everything in the chroot that runs (apt's maintainer scripts, the servers, Xvfb, the program)
# runs in a network namespace of its own: its 3052 and 3050 never meet the machine's. apt
# downloads what the packages need before that, on the machine's network.
# Exits nonzero on any failure.
#   CHECK_CACHE    where the Debian 12 base (a tarball made by debootstrap) and the packages apt
#                  downloaded are kept between runs (default: /var/cache/importador-package-check)
#   REFRESH_BASE=1 make the base again with debootstrap
#   DEBIAN_MIRROR  default: the mirror apt uses on this machine, else deb.debian.org
#   BUILD_DIR      the build the packages and the demo's generator come from (default: build)
#   WINDOW_TIMEOUT seconds to wait for the window (default: 60)
#   RUN_TIMEOUT    seconds to wait for a run's end in the window (default: 300)
#   SCREENSHOT     where the screenshot of the window after the import goes (default: beside the
#                  packages)
#   KEEP_CHROOT=1  leave the chroot's folder for a look afterwards (its mounts are gone)
#   OLD_REVISION   the commit whose server's package is the one upgraded from (default: the
#                  one before the version went past 0.1)
set -euo pipefail
cd "$(dirname "$0")/.."

SUITE=bookworm
TITLE="Importador patrimônio - By Quorvelin"
# The title of the program's message boxes and questions.
BOX_TITLE="Importador patrimônio"
ENTRY=usr/share/applications/importador-patrimonio.desktop
PROGRAM=importador-patrimonio
SERVER=importador-patrimonio-servidor
OPERATOR=operador
DATA=/var/lib/importador-firebird/data
SECURITY=/var/lib/importador-firebird/system/security3.fdb
CHECK_CACHE="${CHECK_CACHE:-/var/cache/importador-package-check}"
WINDOW_TIMEOUT="${WINDOW_TIMEOUT:-60}"
RUN_TIMEOUT="${RUN_TIMEOUT:-300}"
BUILD_DIR="${BUILD_DIR:-build}"

say() { printf 'package-check: %s\n' "$*" >&2; }
step() { printf '\npackage-check: == %s\n' "$*" >&2; }
fail() {
  say "FAILED: $*"
  exit 1
}
elapsed() { printf '%d s' "$((SECONDS - $1))"; }
# Indented, for what a command printed.
shown() { sed 's/^/    /' >&2; }

# The first URI of this machine's apt sources whose path ends as the given one (/debian,
# /debian-security), in one-line or deb822 form.
host_mirror() {
  local tail=$1 f uri
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    uri=$(grep -Ev '^[[:space:]]*#' "$f" | grep -Eo "[a-z]+://[^[:space:]]+${tail}/?([[:space:]]|$)" |
      head -n1 | tr -d '[:space:]') || true
    if [ -n "$uri" ]; then
      echo "${uri%/}"
      return
    fi
  done
}

# ---------------------------------------------------------------------------------------------
# Inside a mount namespace of its own (see the end of the file): every mount made here vanishes
# with the namespace, whatever way the check ends, and none can reach the machine's own /dev.
inside() {
  local work=$1 root=$1/root
  local base="$CHECK_CACHE/debian-$SUITE-amd64.tar.zst"
  local mirror="${DEBIAN_MIRROR:-$(host_mirror /debian)}"
  local security
  security="$(host_mirror /debian-security)"
  mirror="${mirror:-http://deb.debian.org/debian}"
  security="${security:-http://deb.debian.org/debian-security}"
  # Globals, not locals: the trap below runs after this function has returned.
  netns_pid="" mounts=() chroot_dir=$root

  # shellcheck disable=SC2317  # run by the trap
  cleanup_inside() {
    local rc=$? m p
    set +e # every step below is tried, whatever the one before it did
    # Everything this check started inside the chroot (each by its own id): the servers, Xvfb,
    # the program. Nothing outside it.
    # Twice: Debian's fbguard may have started its server again in between.
    for _ in 1 2; do
      for p in /proc/[0-9]*; do
        [ "$(readlink "$p/root" 2>/dev/null)" = "$chroot_dir" ] && kill -9 "${p#/proc/}" 2>/dev/null
      done
      sleep 0.2
    done
    if [ -n "$netns_pid" ]; then kill "$netns_pid" 2>/dev/null && wait "$netns_pid" 2>/dev/null; fi
    for ((m = ${#mounts[@]} - 1; m >= 0; m--)); do
      umount "${mounts[m]}" 2>/dev/null || umount -l "${mounts[m]}" 2>/dev/null || true
    done
    exit "$rc"
  }
  trap cleanup_inside EXIT
  trap 'exit 130' INT TERM

  mkdir -p "$root" "$CHECK_CACHE/apt-archives/partial"

  local t=$SECONDS
  if [ "${REFRESH_BASE:-0}" = 1 ] || [ ! -f "$base" ]; then
    say "making the Debian 12 base with debootstrap from $mirror"
    debootstrap --arch=amd64 "$SUITE" "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
      {
        tail -n 30 "$work/debootstrap.log" >&2
        fail "debootstrap (log: $work/debootstrap.log)"
      }
    chroot "$root" apt-get clean
    # Whole or not at all: a base cut short must not pass for one next time.
    tar -C "$root" --zstd -cf "$base.part" . && mv "$base.part" "$base"
    say "base made and kept in $base ($(elapsed "$t"))"
  else
    tar -C "$root" --zstd -xf "$base"
    say "base unpacked from $base ($(elapsed "$t"))"
  fi

  mount_in() { # type-or-bind source target
    local target="$root$3"
    mkdir -p "$target"
    if [ "$1" = bind ]; then mount --bind "$2" "$target"; else mount -t "$1" "$2" "$target"; fi
    mounts+=("$target")
  }
  mount_in proc proc /proc
  mount_in sysfs sysfs /sys
  mount_in tmpfs tmpfs /dev/shm
  mount_in devpts devpts /dev/pts
  mount_in bind "$CHECK_CACHE/apt-archives" /var/cache/apt/archives
  [ -c "$root/dev/null" ] || fail "the chroot has no /dev/null"

  cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror $SUITE main
deb $mirror $SUITE-updates main
deb $security $SUITE-security main
EOF
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  # As in image builds and chroots, packages may not start services here: the check starts the
  # servers itself afterwards, as an administrator of such a system does (Debian's on 3050, ours
  # on 3052, both in the namespace below).
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 0755 "$root/usr/sbin/policy-rc.d"
  # A throwaway system: dpkg need not sync every file, nor man-db index the manual pages.
  echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/unsafe-io"
  echo "man-db man-db/auto-update boolean false" | chroot "$root" debconf-set-selections

  local debs=() deb
  mkdir -p "$root/tmp/v0" "$root/tmp/v1" "$root/tmp/v2"
  local old_server=""
  for deb in "$work"/v0/*.deb; do cp "$deb" "$root/tmp/v0/" && old_server="./tmp/v0/$(basename "$deb")"; done
  for deb in "$work"/v1/*.deb; do cp "$deb" "$root/tmp/v1/" && debs+=("./tmp/v1/$(basename "$deb")"); done
  local upgrades=()
  for deb in "$work"/v2/*.deb; do cp "$deb" "$root/tmp/v2/" && upgrades+=("./tmp/v2/$(basename "$deb")"); done
  # The X tools, and AT-SPI, through which the check reads the program's message boxes as a
  # screen reader does.
  local tools=(xvfb xauth x11-utils x11-apps xdotool desktop-file-utils dbus at-spi2-core python3-pyatspi)

  # On the machine's network: the package lists, and every package the steps below install.
  local net_root=(chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8
    DEBIAN_FRONTEND=noninteractive)
  t=$SECONDS
  "${net_root[@]}" apt-get update -qq >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get update"; }
  "${net_root[@]}" apt-get install -y -qq --download-only "${debs[@]}" "${tools[@]}" \
    >>"$work/apt.log" 2>&1 </dev/null || {
    tail -n 40 "$work/apt.log" >&2
    fail "downloading what the packages need"
  }
  say "package lists and downloads done on the machine's network ($(elapsed "$t"))"

  # From here on, a network namespace of the check's own, with its own loopback: the host's
  # server on 127.0.0.1:3052 is out of reach, and the chroot's servers are out of the host's.
  unshare --net sleep infinity &
  netns_pid=$!
  sleep 0.2
  in_net() { nsenter --net="/proc/$netns_pid/ns/net" "$@"; }
  in_net ip link set lo up
  in_root() { in_net chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"; }
  # A command as USER, in a new login (the groups adduser gave it), outside any display.
  as_user() {
    local user=$1
    shift
    in_net chroot "$root" runuser -u "$user" -- env -i HOME="/home/$user" USER="$user" \
      LOGNAME="$user" PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 "$@"
  }
  # The table of the server's access cases: each row what was tried, what must come of it, and
  # what came. A row that differs ends the check, after the table so far.
  cases=()
  row() { # case expected got
    cases+=("$(printf '%-88s | %-8s | %s' "$1" "$2" "$3")")
    if [ "${3%%:*}" != "$2" ] && [ "${3%% *}" != "$2" ]; then
      print_cases
      fail "$1: expected $2, got $3"
    fi
  }
  print_cases() {
    printf '\npackage-check: the server'"'"'s access, case by case:\n' >&2
    printf '%-88s | %-8s | %s\n' "case" "expected" "got" >&2
    printf '%s\n' "${cases[@]}" >&2
  }
  # What came of a command: "in" when it succeeded, else "refused:" and its first error line.
  outcome() {
    local out rc=0
    out="$("$@" 2>&1)" || rc=$?
    # isql-fb may end with 0 after a refused connect: its words tell.
    if [ "$rc" -eq 0 ] && ! grep -Eq 'SQLSTATE|Statement failed|Permission denied' <<<"$out"; then
      echo "in"
    else
      # The first line that says why, to its first full stop.
      echo "refused: $(grep -v '^[[:space:]]*$' <<<"$out" | grep -Ev '^(Statement failed|Use CONNECT|Expected end|-At line)' | head -n1 | sed 's/\. .*/./' | cut -c1-80)"
    fi
  }
  # The package's SYSDBA password, as root reads it.
  package_password() { sed -n 's/^ISC_PASSWORD="\(.*\)"$/\1/p' "$root/etc/importador-firebird/SYSDBA.password"; }
  # isql-fb as SYSDBA through a server: in_sql PORT PASSWORD DATABASE, the SQL on stdin.
  in_sql() { in_root isql-fb -q -b -ch UTF8 -user SYSDBA -password "$2" "127.0.0.1/$1:$3"; }
  answers() { # port password [host]
    in_root fbsvcmgr "${3:-127.0.0.1}/$1:service_mgr" -user SYSDBA -password "$2" -info_server_version
  }
  # The pid of the process listening on 127.0.0.1:PORT in the namespace, if any.
  listener() {
    in_net ss -Hltnp "sport = :$1" | grep -o 'pid=[0-9]*' | head -n1 | cut -d= -f2 || true
  }
  # What a process is: its program, its user in the chroot and its FIREBIRD root.
  describe() {
    local pid=$1 uid user firebird_root
    uid="$(stat -c %u "/proc/$pid")"
    user="$(in_root getent passwd "$uid" | cut -d: -f1)"
    firebird_root="$(tr '\0' '\n' <"/proc/$pid/environ" | sed -n 's/^FIREBIRD=//p')"
    [ -n "$firebird_root" ] || firebird_root="(unset: Debian's own, /etc/firebird/3.0)"
    echo "pid $pid, $(readlink "/proc/$pid/exe" | sed "s|^$root||"), user $user (uid $uid), FIREBIRD=$firebird_root"
  }
  process_user() { in_root getent passwd "$(stat -c %u "/proc/$1")" | cut -d: -f1; }
  # Every file of the data folder with its checksum.
  data_files() { (cd "$root$DATA" && find . -type f -printf '%P\n' | sort | xargs -r md5sum); }

  # --- 1 ------------------------------------------------------------------------------------
  step "1. both packages install with apt"
  t=$SECONDS
  in_root apt install -y -o APT::Keep-Downloaded-Packages=true "${debs[@]}" >"$work/install.log" 2>&1 </dev/null ||
    {
      tail -n 40 "$work/install.log" >&2
      fail "apt install ${debs[*]}"
    }
  say "apt install ${debs[*]} ($(elapsed "$t")); what the server package's scripts said:"
  grep -E '^(importador-firebird|Setting up (importador|firebird))' "$work/install.log" | shown
  if [ -n "$(listener 3052)" ]; then
    row "install where policy-rc.d forbids services: nothing started" "refused" "in: pid $(listener 3052) on 3052"
  fi
  grep -q '^importador-firebird: the server was not started' "$work/install.log" ||
    fail "the install did not say how to start the server"
  row "install where policy-rc.d forbids services: nothing started" "refused" \
    "refused: nothing on 3052; postinst says how to start it"
  # As an administrator of a system without systemd does, as the install said.
  in_root /usr/lib/importador-patrimonio-servidor/importador-firebird start 2>&1 | shown ||
    fail "the server did not start"
  # shellcheck disable=SC2016  # dpkg-query's own fields
  in_root dpkg-query -W -f='${Package} ${Version} ${Architecture}, installed ${Installed-Size} KB\n  Depends: ${Depends}\n  Recommends: ${Recommends}\n' \
    "$PROGRAM" "$SERVER" | shown
  [ -x "$root/usr/bin/importador" ] || fail "apt installed no /usr/bin/importador"
  [ -f "$root/usr/share/man/man1/importador.1.gz" ] || fail "apt installed no manual page"
  in_root dpkg-query -W -f='${Conffiles}\n' "$SERVER" | sed '/^$/d' | sed 's/^ */conffile: /' | shown

  in_root apt-get install -y -qq --no-install-recommends "${tools[@]}" >>"$work/apt.log" 2>&1 </dev/null ||
    {
      tail -n 40 "$work/apt.log" >&2
      fail "installing Xvfb and the X tools"
    }
  in_root desktop-file-validate "/$ENTRY" || fail "desktop-file-validate /$ENTRY"
  say "desktop entry valid"

  # --- 2 ------------------------------------------------------------------------------------
  step "2. the server answers on 127.0.0.1:3052 as SYSDBA, run by firebird, with its own password"
  in_root ls -l /etc/importador-firebird/SYSDBA.password | shown
  [ "$(in_root stat -c '%U:%G %a' /etc/importador-firebird/SYSDBA.password)" = "root:firebird 640" ] ||
    fail "SYSDBA.password is not root:firebird 0640"
  local password
  password="$(package_password)"
  [ "${#password}" -ge 20 ] || fail "no random password in /etc/importador-firebird/SYSDBA.password"
  answers 3052 "$password" | shown || fail "no answer on 127.0.0.1:3052 as SYSDBA with the package's password"
  row "SYSDBA with the password of SYSDBA.password (root:firebird 0640)" "in" \
    "$(outcome answers 3052 "$password")"
  row "SYSDBA with the program's public password" "refused" "$(outcome answers 3052 quillfern)"
  local server_pid
  server_pid="$(listener 3052)"
  [ -n "$server_pid" ] || fail "no process listens on 3052"
  say "listening on 3052: $(describe "$server_pid")"
  [ "$(process_user "$server_pid")" = firebird ] || fail "the server on 3052 is not run by firebird"
  in_net ss -Hltn "sport = :3052" | shown
  in_root ls -l "$SECURITY" | shown
  in_root ls -ld "$DATA" | shown

  # --- 3 ------------------------------------------------------------------------------------
  step "3. 3050 stays Debian's"
  # Without systemd nor a runlevel, invoke-rc.d started none of Debian's service during the
  # install: the administrator of such a machine starts it by hand, as here.
  in_root /etc/init.d/firebird3.0 start 2>&1 | shown
  local debian_pid debian_password
  for _ in $(seq 1 100); do
    [ -n "$(listener 3050)" ] && break
    sleep 0.1
  done
  debian_pid="$(listener 3050)"
  [ -n "$debian_pid" ] || fail "Debian's service (firebird3.0) does not listen on 3050"
  say "listening on 3050: $(describe "$debian_pid")"
  [ "$debian_pid" != "$server_pid" ] || fail "one process listens on both ports"
  tr '\0' '\n' <"/proc/$debian_pid/environ" | grep -q '^FIREBIRD=' &&
    fail "the server on 3050 has a FIREBIRD root: not Debian's service"
  debian_password="$(sed -n 's/^ISC_PASSWORD="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$root/etc/firebird/3.0/SYSDBA.password")"
  # Debian's configuration binds "localhost" (RemoteBindAddress), whichever address it names.
  in_net ss -Hltn "sport = :3050" | shown
  for _ in $(seq 1 100); do
    answers 3050 "$debian_password" localhost >/dev/null 2>&1 && break
    sleep 0.1
  done
  answers 3050 "$debian_password" localhost | shown || {
    tail -n 20 "$root/var/log/firebird/firebird3.0.log" | shown
    fail "3050 does not answer to Debian's own SYSDBA password"
  }
  say "3050 answers to the SYSDBA password of Debian's own /etc/firebird/3.0/SYSDBA.password"
  if answers 3050 quillfern localhost >/dev/null 2>&1; then fail "3050 takes the program's password: not Debian's users"; fi
  say "3050 refuses the program's password: its users are Debian's, not the package's"
  in_root grep -E '^[# ]*RemoteServicePort' /etc/firebird/3.0/firebird.conf | shown
  in_root dpkg --verify firebird3.0-server firebird3.0-common 2>&1 | shown || true
  say "Debian's configuration as its packages installed it (dpkg --verify: nothing above)"

  # --- 4 ------------------------------------------------------------------------------------
  step "4. an operator in the group firebird imports the demo pair and makes a photo-only pass"
  # The demo pair, made by the server itself in its data folder, so the files are its own.
  mkdir -p "$root/tmp/demo/scripts" "$root/tmp/demo/tests" "$root/tmp/demo/build/tests/runs/fixtures"
  cp scripts/make-demo.sh "$root/tmp/demo/scripts/"
  cp -r tests/fixtures "$root/tmp/demo/tests/"
  cp "$BUILD_DIR/tests/runs/fixtures/generate_register" "$root/tmp/demo/build/tests/runs/fixtures/"
  in_root env ISC_PASSWORD="$password" bash /tmp/demo/scripts/make-demo.sh /tmp/demo/build "$DATA" 2>&1 | shown ||
    fail "make-demo.sh"
  in_root ls -l "$DATA" | shown
  count_assets_with() { # password database → "assets photos photo_bytes"
    printf 'set list on;\nselect count(*) as assets, count(bem_imagem) as photos, coalesce(sum(octet_length(bem_imagem)), 0) as photo_bytes from pat_bem;\n' |
      in_sql 3052 "$1" "$2" | awk 'NF == 2 { printf "%s ", $2 }'
  }
  count_assets() { count_assets_with "$password" "$1"; }
  local source_before target_before
  source_before="$(count_assets "$DATA/origem.fdb")"
  target_before="$(count_assets "$DATA/destino.fdb")"
  say "origem.fdb: assets, photos, photo bytes = $source_before"
  say "destino.fdb: assets, photos, photo bytes = $target_before"

  # The two commands of the README's install section.
  in_root adduser --disabled-password --gecos "" "$OPERATOR" >/dev/null
  in_root adduser --quiet "$OPERATOR" firebird
  local uid
  uid="$(in_root id -u "$OPERATOR")"
  say "$OPERATOR (uid $uid): $(in_root id "$OPERATOR")"

  # Xvfb chooses a free display itself.
  local display
  mkfifo "$work/displayfd"
  in_net chroot "$root" env -i PATH=/usr/bin:/bin Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp \
    3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
  read -r -t 20 display <"$work/displayfd" || fail "Xvfb did not start (log: $work/xvfb.log)"
  display=":$display"

  local home=/home/$OPERATOR bus=""
  as_operator() {
    in_net chroot "$root" runuser -u "$OPERATOR" -- env -i HOME="$home" USER="$OPERATOR" \
      LOGNAME="$OPERATOR" PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 DISPLAY="$display" \
      DBUS_SESSION_BUS_ADDRESS="$bus" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@"
  }
  # The operator's session: a session bus and the accessibility bus, as a desktop starts them;
  # the program's window is then open to assistive tools, the check's reader among them.
  bus="$(as_operator dbus-daemon --session --fork --print-address=1)" || fail "no session bus"
  as_operator /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/at-spi.log" 2>&1 &
  cp scripts/package-check/read-box.py "$root/tmp/read-box.py"
  sleep 1
  # The menu runs the entry's Exec line with its field codes dropped (this entry has none).
  local exec_line
  exec_line="$(sed -n 's/^Exec=//p' "$root/$ENTRY" | head -n1 | sed -E 's/ ?%[fFuUdDnNickvm]//g')"
  [ -n "$exec_line" ] || fail "no Exec line in /$ENTRY"
  app_pid="" prog_pid="" window=""
  start_program() { # log file
    as_operator sh -c "cd \"\$HOME\" && exec $exec_line" >"$1" 2>&1 &
    app_pid=$!
    local t0=$SECONDS
    window=""
    while [ -z "$window" ]; do
      window="$(as_operator xdotool search --onlyvisible --name "^$TITLE\$" 2>/dev/null | head -n1)" || true
      [ -n "$window" ] && break
      kill -0 "$app_pid" 2>/dev/null || { cat "$1" >&2; fail "the program ended before its window appeared"; }
      ((SECONDS - t0 < WINDOW_TIMEOUT)) || { cat "$1" >&2; fail "no window titled \"$TITLE\" after $WINDOW_TIMEOUT s"; }
      sleep 0.5
    done
    # The window is the installed program's, run by the operator in the group firebird.
    prog_pid="$(as_operator xdotool getwindowpid "$window")" || fail "the window names no process"
    [ "$(readlink "/proc/$prog_pid/exe")" = "$root/usr/bin/importador" ] ||
      fail "the window belongs to $(readlink "/proc/$prog_pid/exe"), not the installed program"
    [ "$(stat -c %u "/proc/$prog_pid")" = "$uid" ] || fail "the program does not run as $OPERATOR"
    local gid groups=""
    for gid in $(sed -n 's/^Groups:\t*//p' "/proc/$prog_pid/status"); do
      groups+=" $(in_root getent group "$gid" | cut -d: -f1)"
    done
    say "window \"$TITLE\" after $(elapsed "$t0"): process $prog_pid, /usr/bin/importador run by $OPERATOR, groups:$groups"
  }
  # Between runs, nothing half written: the program is ended as a session's end would, and
  # killed if it lingers (something it loads catches SIGTERM).
  stop_program() {
    kill "$prog_pid" 2>/dev/null || true
    local _i
    for _i in $(seq 1 30); do
      kill -0 "$prog_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$prog_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid="" prog_pid=""
  }
  # As the operator: a click on a control, at its place in the window's layout
  # (app/FrmImportador.ui), and what they type.
  click() { as_operator xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
  type_into() { # x y text
    click "$1" "$2"
    as_operator xdotool key --clearmodifiers ctrl+a
    as_operator xdotool type --delay 15 "$3"
    sleep 0.5
  }
  # Waits for the program's next message box or question, prints its text (read through AT-SPI,
  # as a screen reader reads it) and closes it with Enter: OK, or the default "Não".
  next_box() { # what is awaited (for the failure's message)
    local t0=$SECONDS box=""
    while [ -z "$box" ]; do
      box="$(as_operator xdotool search --onlyvisible --name "^$BOX_TITLE\$" 2>/dev/null | head -n1)" || true
      [ -n "$box" ] && break
      kill -0 "$app_pid" 2>/dev/null || fail "the program ended while waiting for $1"
      ((SECONDS - t0 < RUN_TIMEOUT)) || fail "no message box after $RUN_TIMEOUT s while waiting for $1"
      sleep 0.5
    done
    sleep 0.5
    local tries=0
    until as_operator python3 /tmp/read-box.py "$BOX_TITLE" >"$work/box.txt" 2>>"$work/at-spi.log"; do
      ((++tries < 20)) || fail "the message box could not be read through AT-SPI (log: $work/at-spi.log)"
      sleep 0.5
    done
    as_operator xdotool windowfocus --sync "$box" 2>/dev/null || as_operator xdotool windowfocus "$box"
    as_operator xdotool key --clearmodifiers Return
    sleep 0.5
    tr -d '\r' <"$work/box.txt" | sed '/^$/d'
  }
  # Closes the boxes the run shows on its way (the connections it made), each shown, until one
  # whose first line is the one awaited; prints that one's text.
  box_starting() { # first line, what is awaited
    local text n
    for n in $(seq 1 10); do
      text="$(next_box "$2")"
      if [ "$(head -n1 <<<"$text")" = "$1" ]; then
        printf '%s\n' "$text"
        return 0
      fi
      printf '%s\n' "$text" | sed "s/^/    message box $n: /" >&2
    done
    fail "no message box \"$1\" among the first ten"
  }

  # Import mode: the source beside "Banco com as informações." (Edit4), the target beside
  # "Banco a ser atualizado." (Edit2), then the big button (BitBtn1).
  local t_import=$SECONDS text
  # Each field connects as its text names a database, and says so in a message box.
  start_program "$work/importador-import.log"
  type_into 200 266 "$DATA/origem.fdb"
  box_starting "Conectado a base de dados: origem.fdb" "Edit4's connection" | sed 's/^/    message box: /' >&2
  type_into 200 312 "$DATA/destino.fdb"
  box_starting "Conectado a base de dados: destino.fdb" "Edit2's connection" | sed 's/^/    message box: /' >&2
  say "import: origem.fdb in Edit4, destino.fdb in Edit2, the big button pressed"
  click 720 188
  text="$(box_starting "Importação concluída." "the import's end")"
  printf '%s\n' "$text" | sed 's/^/    message box: /' >&2
  say "import ended with \"Importação concluída.\" ($(elapsed "$t_import"))"
  sleep 1 # a frame or two more, for the screenshot
  if as_operator xwd -root -silent >"$work/window.xwd" &&
    convert "xwd:$work/window.xwd" "png:$SCREENSHOT.part" 2>/dev/null; then
    mv "$SCREENSHOT.part" "$SCREENSHOT"
    say "screenshot after the import: $SCREENSHOT"
  fi
  stop_program
  local target_after
  target_after="$(count_assets "$DATA/destino.fdb")"
  say "destino.fdb after the import: assets, photos, photo bytes = $target_after"
  [ "${target_after%% *}" = "${source_before%% *}" ] || fail "destino.fdb holds ${target_after%% *} assets, origem.fdb ${source_before%% *}"
  local files="$root$home/Importador patrimônio"
  say "the operator's files folder, ~$OPERATOR/Importador patrimônio/:"
  (cd "$files" && for d in *; do
    [ -d "$d" ] && printf '%s: %s files\n' "$d" "$(find "$d" -type f | wc -l)"
  done) | shown
  ls "$files/Bancos_Antes/"destino_*.fbk >/dev/null 2>&1 || fail "no copy of destino.fdb in Bancos_Antes"
  local before_files after_files
  before_files="$(find "$files/Imagens_Depois" -type f | wc -l)"

  # Photo-only mode: the box ticked (Ck_Apenas_Tratar_Imagem), the source's file in Edit2,
  # opened by its bare path with the program's own engine: the group firebird at work.
  t_import=$SECONDS
  start_program "$work/importador-photos.log"
  click 20 340
  type_into 200 312 "$DATA/origem.fdb"
  box_starting "Conectado." "Edit2's connection by the bare path" | sed 's/^/    message box: /' >&2
  say "photo-only pass: the box ticked, origem.fdb in Edit2, the big button pressed"
  click 720 188
  text="$(box_starting "Imagens tratadas com sucesso." "the photo-only pass's summary")"
  printf '%s\n' "$text" | sed 's/^/    message box: /' >&2
  grep -q 'Total de imagens não processadas 0' <<<"$text" || fail "photos failed in the pass"
  text="$(next_box "the compaction's question")"
  printf '%s\n' "$text" | sed 's/^/    question (answered "Não"): /' >&2
  sleep 1
  stop_program
  say "photo-only pass ended ($(elapsed "$t_import"))"
  local source_after
  source_after="$(count_assets "$DATA/origem.fdb")"
  say "origem.fdb after the pass: assets, photos, photo bytes = $source_after (before: $source_before)"
  after_files="$(find "$files/Imagens_Depois" -type f | wc -l)"
  say "Imagens_Depois: $before_files files before the pass, $after_files after"
  local bytes_before bytes_after
  bytes_before="$(awk '{ print $3 }' <<<"$source_before")"
  bytes_after="$(awk '{ print $3 }' <<<"$source_after")"
  ((bytes_after < bytes_before)) || fail "the pass left origem.fdb's photos as large as they were"
  row "operator in the group firebird: the window imports, then a photo-only pass" "in" "in: \"Importação concluída.\", \"Imagens tratadas com sucesso.\""

  # The command line, as cron runs it: the program reads the password from the package's file.
  local cli_out cli_rc=0
  cli_out="$(as_user "$OPERATOR" sh -c "cd \"\$HOME\" && importador importar $DATA/origem.fdb $DATA/destino.fdb" 2>&1)" || cli_rc=$?
  tail -n 4 <<<"$cli_out" | shown
  row "operator in the group firebird: importador importar (command line)" "in" \
    "$([ "$cli_rc" -eq 0 ] && echo "in: exit 0" || echo "refused: exit $cli_rc")"
  if grep -rqs -- "$password" "$root$home/Importador patrimônio" || grep -q -- "$password" <<<"$cli_out"; then
    fail "the package's password is written in the operator's files or the run's output"
  fi
  say "the package's password is in none of the operator's files nor in what the runs printed"
  local way_back
  way_back="$(grep -h 'restaure a cópia' "$root$home/Importador patrimônio"/Log_Execucao_*.txt | tail -n 1)"
  shown <<<"$way_back"
  # The way back's hand command works as printed, for the operator: the copy made before the
  # command line's purge, restored into a new file, holds the target as the window left it.
  local restore_rc=0
  as_user "$OPERATOR" sh -c "cd \"\$HOME\" && ( . ${way_back#*( . }" 2>&1 | shown || restore_rc=$?
  local restored="$DATA/destino_restaurado.fdb"
  row "operator in the group firebird: the way back's hand command, as printed" "in" \
    "$([ "$restore_rc" -eq 0 ] && [ "$(count_assets "$restored")" = "$target_after" ] &&
      echo "in: destino_restaurado.fdb = destino.fdb after the window's import" || echo "refused: exit $restore_rc")"

  # --- 5 ------------------------------------------------------------------------------------
  step "5. an account outside the group firebird gets nowhere"
  local outsider=visitante
  in_root adduser --disabled-password --gecos "" "$outsider" >/dev/null
  say "$outsider: $(in_root id "$outsider")"
  # isql-fb through the package's server as the outsider: the SQL on stdin.
  outsider_sql() { # password database sql
    as_user "$outsider" isql-fb -q -b -user SYSDBA -password "$1" "127.0.0.1/3052:$2" <<<"$3"
  }
  local destino_before
  destino_before="$(count_assets "$DATA/destino.fdb")"
  row "outside the group: read /etc/importador-firebird/SYSDBA.password" "refused" \
    "$(outcome as_user "$outsider" cat /etc/importador-firebird/SYSDBA.password)"
  row "outside the group, public password: Debian's security3.fdb (users, verifiers)" "refused" \
    "$(outcome outsider_sql quillfern /var/lib/firebird/3.0/system/security3.fdb 'select sec$user_name from sec$users;')"
  row "outside the group, public password: change a row of a register" "refused" \
    "$(outcome outsider_sql quillfern "$DATA/destino.fdb" "update pat_bem set bem_descricao = 'x' where bem_codigo = (select min(bem_codigo) from pat_bem); commit;")"
  row "outside the group, public password: make a database in /tmp" "refused" \
    "$(outcome as_user "$outsider" isql-fb -q -b <<<"create database '127.0.0.1/3052:/tmp/visitante.fdb' user 'SYSDBA' password 'quillfern';")"
  [ ! -e "$root/tmp/visitante.fdb" ] || fail "a database file was made in /tmp"
  row "outside the group, public password: make a database in the instance's system folder" "refused" \
    "$(outcome as_user "$outsider" isql-fb -q -b <<<"create database '127.0.0.1/3052:/var/lib/importador-firebird/system/v.fdb' user 'SYSDBA' password 'quillfern';")"
  row "outside the group: open a register by its path (the embedded engine)" "refused" \
    "$(outcome as_user "$outsider" isql-fb -q -b "$DATA/destino.fdb" <<<'select count(*) from pat_bem;')"
  local outsider_out outsider_rc=0
  outsider_out="$(as_user "$outsider" sh -c "cd \"\$HOME\" && importador importar $DATA/origem.fdb $DATA/destino.fdb" 2>&1)" || outsider_rc=$?
  grep -v '^[[:space:]]*$' <<<"$outsider_out" | head -n 4 | shown
  grep -q "sudo adduser $outsider firebird (vale a partir do próximo login)" <<<"$outsider_out" ||
    fail "the program did not tell $outsider the fix"
  row "outside the group: importador importar (exit 3, says: sudo adduser $outsider firebird)" "refused" \
    "$([ "$outsider_rc" -eq 0 ] && echo "in: exit 0" || echo "refused: exit $outsider_rc")"
  [ "$outsider_rc" -eq 3 ] || fail "the program exited $outsider_rc for $outsider, not 3"
  [ "$(count_assets "$DATA/destino.fdb")" = "$destino_before" ] || fail "destino.fdb changed"
  # The file is the only secret: the outsider given its password does get in.
  row "outside the group, given the password of SYSDBA.password: read a register" "in" \
    "$(outcome outsider_sql "$password" "$DATA/destino.fdb" 'select count(*) from pat_bem;')"
  row "operator in the group firebird: read /etc/importador-firebird/SYSDBA.password" "in" \
    "$(outcome as_user "$OPERATOR" cat /etc/importador-firebird/SYSDBA.password)"

  # --- 6 ------------------------------------------------------------------------------------
  step "6. the packages of a higher version upgrade over them, keeping the users, the password and the data"
  # A user of the server's own, and an administrator's edit of its configuration.
  printf "create user verifica password 'verifica1';\ncommit;\n" | in_sql 3052 "$password" "$DATA/destino.fdb"
  echo "# edited by the administrator" >>"$root/etc/importador-firebird/firebird.conf"
  users() { printf 'set list on;\nselect sec$user_name as user_name from sec$users order by 1;\n' |
    in_sql 3052 "$password" "$DATA/destino.fdb" | awk 'NF == 2 { printf "%s ", $2 }'; }
  local users_before data_before old_pid
  users_before="$(users)"
  data_before="$(count_assets "$DATA/origem.fdb")/$(count_assets "$DATA/destino.fdb")"
  old_pid="$(listener 3052)"
  say "before: users $users_before; server pid $old_pid"
  t=$SECONDS
  in_root apt install -y "${upgrades[@]}" >"$work/upgrade.log" 2>&1 </dev/null ||
    {
      tail -n 40 "$work/upgrade.log" >&2
      fail "apt install ${upgrades[*]}"
    }
  say "apt install ${upgrades[*]} ($(elapsed "$t")):"
  grep -E '^(importador-firebird|Preparing to unpack|Unpacking|Setting up importador)' "$work/upgrade.log" | shown
  # shellcheck disable=SC2016
  in_root dpkg-query -W -f='${Package} ${Version}\n' "$PROGRAM" "$SERVER" | shown
  local new_pid users_after
  # Where services may not start, the upgrade leaves the server stopped, as the install did.
  [ -z "$(listener 3052)" ] || fail "the upgrade started the server where policy-rc.d forbids it"
  in_root /usr/lib/importador-patrimonio-servidor/importador-firebird start 2>&1 | shown
  row "upgrade to a higher version: the same password" "in" \
    "$([ "$(package_password)" = "$password" ] && outcome answers 3052 "$password" || echo "refused: the password changed")"
  new_pid="$(listener 3052)"
  say "after: server $(describe "$new_pid")"
  [ "$new_pid" != "$old_pid" ] || fail "the upgrade did not restart the server"
  users_after="$(users)"
  say "after: users $users_after"
  [ "$users_after" = "$users_before" ] || fail "the upgrade changed the users: $users_after"
  [ "$(count_assets "$DATA/origem.fdb")/$(count_assets "$DATA/destino.fdb")" = "$data_before" ] ||
    fail "the upgrade changed the data"
  say "the registers hold what they held: $data_before"
  grep -q '^# edited by the administrator' "$root/etc/importador-firebird/firebird.conf" ||
    fail "the upgrade lost the administrator's edit of firebird.conf"
  say "the administrator's edit of /etc/importador-firebird/firebird.conf kept"

  # --- 6 ------------------------------------------------------------------------------------
  step "7. apt remove, then apt purge, keep every database file of the data folder"
  local data_sums
  in_root apt remove -y "$PROGRAM" "$SERVER" >"$work/remove.log" 2>&1 </dev/null ||
    {
      tail -n 40 "$work/remove.log" >&2
      fail "apt remove"
    }
  grep -E '^(importador-firebird|Removing)' "$work/remove.log" | shown
  if answers 3052 "$password" >/dev/null 2>&1 || [ -n "$(listener 3052)" ]; then
    fail "something still answers on 3052 after apt remove"
  fi
  say "after remove: nothing listens on 3052; $(in_root dpkg-query -W -f='${Package} ${Status}\n' "$SERVER")"
  [ -f "$root$SECURITY" ] || fail "apt remove took the security database"
  [ -f "$root/etc/importador-firebird/firebird.conf" ] || fail "apt remove took the configuration"
  say "after remove: the configuration and the security database kept"
  data_sums="$(data_files)"
  printf '%s\n' "$data_sums" | shown
  # The program's package has no conffiles: remove left nothing of it for purge to take.
  # shellcheck disable=SC2016
  in_root dpkg-query -W -f='${Package}: ${db:Status-Abbrev}\n' "$PROGRAM" "$SERVER" 2>&1 |
    sed 's/^dpkg-query: no packages found matching \(.*\)/\1: gone (no conffiles)/' | shown || true
  in_root apt purge -y "$SERVER" >"$work/purge.log" 2>&1 </dev/null ||
    {
      tail -n 40 "$work/purge.log" >&2
      fail "apt purge"
    }
  grep -E '^(importador-firebird|Removing|Purging)' "$work/purge.log" | shown
  if answers 3052 "$password" >/dev/null 2>&1 || [ -n "$(listener 3052)" ]; then
    fail "something answers on 3052 after apt purge"
  fi
  [ ! -e "$root$SECURITY" ] || fail "apt purge left the security database"
  [ ! -e "$root/etc/importador-firebird" ] || fail "apt purge left /etc/importador-firebird"
  [ "$(data_files)" = "$data_sums" ] || fail "the data folder changed: $(data_files)"
  say "after purge: nothing listens on 3052; /etc/importador-firebird and the security database gone;"
  say "every database file of $DATA in place, byte for byte:"
  in_root ls -l "$DATA" | shown
  row "purge: SYSDBA.password gone, every database of the data folder kept" "in" \
    "in: $(find "$root/etc/importador-firebird/SYSDBA.password" 2>/dev/null | wc -l) password files, $(printf '%s\n' "$data_sums" | wc -l) databases byte for byte"

  # --- 8 ------------------------------------------------------------------------------------
  step "8. the server's package of 0.1, with the public password, upgraded to this one"
  [ -n "$old_server" ] || fail "no package of 0.1 was built"
  in_root apt install -y "$old_server" >"$work/old.log" 2>&1 </dev/null ||
    {
      tail -n 40 "$work/old.log" >&2
      fail "apt install $old_server"
    }
  in_root dpkg-query -W -f='${Package} ${Version}\n' "$SERVER" | shown
  # 0.1 started its server whatever policy-rc.d said.
  for _ in $(seq 1 100); do
    answers 3052 quillfern >/dev/null 2>&1 && break
    sleep 0.1
  done
  row "0.1 installed: the program's public password" "in" "$(outcome answers 3052 quillfern)"
  local old_data
  old_data="$(count_assets_with quillfern "$DATA/origem.fdb")/$(count_assets_with quillfern "$DATA/destino.fdb")"
  say "the registers under 0.1: $old_data"
  in_root apt install -y "${debs[@]}" >"$work/from-old.log" 2>&1 </dev/null ||
    {
      tail -n 40 "$work/from-old.log" >&2
      fail "the upgrade from 0.1"
    }
  grep -E '^(importador-firebird|Preparing to unpack|Unpacking|Setting up importador)' "$work/from-old.log" | shown
  [ -z "$(listener 3052)" ] || fail "the upgrade from 0.1 started the server where policy-rc.d forbids it"
  in_root /usr/lib/importador-patrimonio-servidor/importador-firebird start 2>&1 | shown
  local new_password
  new_password="$(package_password)"
  [ "${#new_password}" -ge 20 ] || fail "the upgrade from 0.1 made no password"
  row "upgrade from 0.1: the public password" "refused" "$(outcome answers 3052 quillfern)"
  row "upgrade from 0.1: the new password of SYSDBA.password" "in" "$(outcome answers 3052 "$new_password")"
  [ "$new_password" != "$password" ] || fail "the upgrade from 0.1 gave the password of the install before"
  local new_data
  new_data="$(count_assets_with "$new_password" "$DATA/origem.fdb")/$(count_assets_with "$new_password" "$DATA/destino.fdb")"
  row "upgrade from 0.1: the registers hold what they held ($new_data)" "in" \
    "$([ "$new_data" = "$old_data" ] && echo "in: the same" || echo "refused: $old_data before")"
  data_sums="$(data_files)"
  in_root apt purge -y "$PROGRAM" "$SERVER" >"$work/purge-again.log" 2>&1 </dev/null ||
    {
      tail -n 40 "$work/purge-again.log" >&2
      fail "apt purge after the upgrade from 0.1"
    }
  [ -z "$(listener 3052)" ] || fail "something listens on 3052 after the purge"
  row "purge after the upgrade from 0.1: SYSDBA.password gone, the databases kept" "in" \
    "$([ ! -e "$root/etc/importador-firebird/SYSDBA.password" ] && [ "$(data_files)" = "$data_sums" ] &&
      echo "in: $(printf '%s\n' "$data_sums" | wc -l) databases byte for byte" || echo "refused: something changed")"
  print_cases
  [ -n "$(listener 3050)" ] && say "Debian's service still on 3050: $(describe "$(listener 3050)")"
}

if [ "${1:-}" = --inside ]; then
  inside "$2"
  exit 0
fi

# ---------------------------------------------------------------------------------------------
[ "$(id -u)" -eq 0 ] || fail "debootstrap and chroot need root: sudo bash $0"
for tool in debootstrap zstd lintian appstreamcli unshare nsenter ip ss convert; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (apt-get install debootstrap zstd lintian appstream util-linux iproute2 imagemagick)"
done
start=$SECONDS

mkdir -p "$CHECK_CACHE"
work="$(mktemp -d /var/tmp/importador-package-check.XXXXXX)"
cleanup() {
  local rc=$?
  if [ "${KEEP_CHROOT:-0}" = 1 ]; then
    say "chroot kept in $work/root"
  elif grep -q " $work/" /proc/self/mountinfo; then
    # Never delete through a mount; the namespace should have taken them all with it.
    say "something is still mounted under $work; left in place"
  elif [ "$rc" -ne 0 ]; then
    rm -rf --one-file-system "$work/root"
    say "logs kept in $work"
  else
    rm -rf --one-file-system "$work"
  fi
  exit "$rc"
}
trap cleanup EXIT

t=$SECONDS
# The higher version first: the build folder is left configured for the project's own.
version="$(sed -n 's/^project(.* VERSION \([0-9.]*\)).*/\1/p' CMakeLists.txt)"
{
  PACKAGE_VERSION="$version+check1" PACKAGE_DIR="$work/v2" BUILD_DIR="$BUILD_DIR" bash scripts/package.sh &&
    PACKAGE_DIR="$work/v1" BUILD_DIR="$BUILD_DIR" bash scripts/package.sh &&
    cmake --build "$BUILD_DIR" --target generate_register
} >"$work/build.log" 2>&1 || {
  tail -n 40 "$work/build.log" >&2
  fail "building the packages (log: $work/build.log)"
}
# The server's package of 0.1, from the sources as they were before the version after it: it
# holds no compiled file, so only its sources are configured.
old_revision="${OLD_REVISION:-$(git log -1 --format=%H -S"VERSION $version)" -- CMakeLists.txt)^}"
mkdir -p "$work/old-src"
{
  git archive "$old_revision" | tar -x -C "$work/old-src" &&
    (cd "$work/old-src" && SERVER_ONLY=1 PACKAGE_DIR="$work/v0" BUILD_DIR="$work/old-build" bash scripts/package.sh)
} >>"$work/build.log" 2>&1 || {
  tail -n 40 "$work/build.log" >&2
  fail "building the server's package of $old_revision (log: $work/build.log)"
}
rm -rf "$work/old-src" "$work/old-build"
say "packages built ($(elapsed "$t")):"
for deb in "$work"/v0/*.deb "$work"/v1/*.deb "$work"/v2/*.deb; do
  printf '%s, %s bytes\n' "$(basename "$deb")" "$(stat -c %s "$deb")"
done | shown
SCREENSHOT="${SCREENSHOT:-$BUILD_DIR/package/package-check.png}"
export SCREENSHOT CHECK_CACHE WINDOW_TIMEOUT RUN_TIMEOUT BUILD_DIR

unshare --mount --propagation private bash "$0" --inside "$work" || fail "see above"

step "9. lintian finds no error in the packages"
lintian_out="$(lintian -I --pedantic "$work"/v1/*.deb 2>&1 | grep -v 'running with root privileges' || true)"
printf '%s\n' "${lintian_out:-(nothing)}" | shown
if grep -q '^E: ' <<<"$lintian_out"; then fail "lintian found errors"; fi
if grep -q '^W: ' <<<"$lintian_out"; then fail "lintian found warnings"; fi
say "lintian: no error, no warning"
metainfo="$(mktemp -d)"
dpkg-deb -x "$work/v1/importador-patrimonio_${version}_amd64.deb" "$metainfo"
# --no-net: the screenshot's and the home page's addresses are the project's own, which this
# machine need not reach.
appstreamcli validate --no-net "$metainfo"/usr/share/metainfo/*.metainfo.xml 2>&1 | shown ||
  { rm -rf "$metainfo"; fail "appstreamcli validate"; }
rm -rf "$metainfo"
say "passed in $(elapsed "$start")"
