#!/usr/bin/env bash
# Takes the pictures of the operator's guide (docs/guia-do-operador/*.png) again from the real
# window, so that they follow the window when it changes. By hand, on an existing build:
#   bash scripts/guide-screenshots.sh [BUILD_DIR]      (default: build)
# It starts the private server (scripts/fb-server-start.sh) unless one answers, makes a demo
# pair (scripts/make-demo.sh) and a database as Firebird 2 wrote it (a copy whose header says
# on-disk structure 11), opens the program on a virtual display (Xvfb), drives it with xdotool
# as an operator would (the same places in the window as scripts/package-check.sh), takes each
# picture with ImageMagick's `import` and crops it to the window. The program runs as if
# installed: from a folder it does not own, so that its files go to the operator's folder.
# The tests share the server: run it under their lock,
#   flock /tmp/importador-tests.lock bash scripts/guide-screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/fb-env.sh
BUILD_DIR="${1:-build}"
PROGRAM="$BUILD_DIR/app/importador"
[ -x "$PROGRAM" ] || { echo "guide-screenshots.sh: $PROGRAM not built" >&2; exit 1; }
OUT=docs/guia-do-operador
TITLE="Importador patrimônio - By Quorvelin"
BOX_TITLE="Importador patrimônio"
WORK="/tmp/importador-guia-$(id -u)"
BANCOS="$WORK/bancos"

xvfb_pid="" app_pid="" server_owner="$WORK/server.pid"
# Ends the program as a session's end would, and kills it if it lingers: the Firebird client
# takes SIGTERM for itself once connected.
stop_program() {
  [ -n "$app_pid" ] || return 0
  kill "$app_pid" 2>/dev/null || true
  for _ in $(seq 1 30); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}
cleanup() {
  stop_program
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  bash scripts/fb-server-stop.sh --owner-file "$server_owner" >/dev/null 2>&1 || true
}
trap cleanup EXIT

rm -rf "$WORK"
mkdir -p "$WORK/bin" "$WORK/operador" "$OUT"
bash scripts/fb-server-start.sh --owner-file "$server_owner"
# Enough assets for the pictures to catch the import's asset step and the pass under way.
bash scripts/make-demo.sh "$BUILD_DIR" "$BANCOS" --rows PAT_BEM=400 --rows PAT_BEM_VALOR=400 >/dev/null
# A register as Firebird 2 left it: the header's on-disk structure field (16 bits at 0x12,
# little-endian, Firebird's mark 0x8000) says 11.
cp "$BANCOS/destino.fdb" "$BANCOS/prefeitura.fdb"
printf '\x0b\x80' | dd of="$BANCOS/prefeitura.fdb" bs=1 seek=18 conv=notrunc status=none

# As installed: the executable in a folder of another user, HOME the operator's own.
cp "$PROGRAM" "$WORK/bin/importador"
if [ "$(id -u)" -eq 0 ]; then chown nobody "$WORK/bin"; else chmod a-w "$WORK/bin"; fi

# A display of its own, chosen by Xvfb.
mkfifo "$WORK/displayfd"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/displayfd" >"$WORK/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 20 display <"$WORK/displayfd" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"

FILES="$WORK/operador/Importador patrimônio"
window=""
start_program() {
  (cd "$WORK/operador" && exec env HOME="$WORK/operador" LANG=C.UTF-8 "$WORK/bin/importador") \
    >>"$WORK/importador.log" 2>&1 &
  app_pid=$!
  window=""
  for _ in $(seq 1 60); do
    window="$(xdotool search --onlyvisible --name "^$TITLE\$" 2>/dev/null | head -n1)" || true
    [ -n "$window" ] && break
    sleep 0.5
  done
  [ -n "$window" ] || { cat "$WORK/importador.log" >&2; echo "no window" >&2; exit 1; }
  xdotool windowmove --sync "$window" 0 0
  sleep 1
}
# Waits until the run has written more than $1 recompressed photos since the run button was
# pressed (a pass writes over the import's): its photo step is under way.
press_run() { touch "$WORK/pressed"; sleep 0.1; click 720 188; }
photos_past() {
  local n=0
  for _ in $(seq 1 600); do
    # The folder is made by the run itself.
    n="$( (find "$FILES/Imagens_Depois" -type f -newer "$WORK/pressed" 2>/dev/null || true) | wc -l)"
    ((n > $1)) && return 0
    sleep 0.1
  done
  echo "no photo written after a minute" >&2
  exit 1
}

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
type_into() { # x y text
  click "$1" "$2"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 10 "$3"
  sleep 0.5
}
# The next message box or question, whatever it says, waited for at most $1 seconds.
box() {
  local t0=$SECONDS b=""
  while [ -z "$b" ]; do
    b="$(xdotool search --onlyvisible --name "^$BOX_TITLE\$" 2>/dev/null | head -n1)" || true
    [ -n "$b" ] && break
    ((SECONDS - t0 < ${1:-30})) || { echo "no message box after $1 s" >&2; exit 1; }
    sleep 0.3
  done
  sleep 0.5
  echo "$b"
}
answer() { # box: its default button (OK, or "Não" for a question)
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  xdotool key --clearmodifiers Return
  sleep 0.5
}
# The window (and what lies over it: a box, a tooltip) as the display shows it, cropped to the
# window's frame, or to the window and its tooltip with "tooltip".
shot() { # name [tooltip]
  local geometry
  eval "$(xdotool getwindowgeometry --shell "$window")"
  geometry="${WIDTH}x${HEIGHT}+${X}+${Y}"
  import -window root "$WORK/root.png"
  if [ "${2:-}" = tooltip ]; then
    # The tooltip may reach past the window's edge: the window and everything drawn over the
    # black root around it.
    convert "$WORK/root.png" -trim +repage -strip "PNG8:$OUT/$1.png"
  else
    convert "$WORK/root.png" -crop "$geometry" +repage -strip "PNG8:$OUT/$1.png"
  fi
  echo "$OUT/$1.png: $(identify -format '%wx%h' "$OUT/$1.png"), $(stat -c %s "$OUT/$1.png") bytes"
}

start_program
shot janela-ao-abrir

# A red field: the register Firebird 2 made, its reason shown as the mouse rests on it.
type_into 200 312 "$BANCOS/prefeitura.fdb"
xdotool mousemove --window "$window" 120 312
sleep 0.2
xdotool mousemove --window "$window" 125 314
sleep 2
shot campo-vermelho-outra-versao tooltip

# Import mode: each field connects and says so in a box.
type_into 200 266 "$BANCOS/origem.fdb"
answer "$(box 30)"
type_into 200 312 "$BANCOS/destino.fdb"
answer "$(box 30)"
xdotool mousemove --window "$window" 720 420
sleep 1
shot campos-conectados

press_run
# The asset step, with a photo in the box: once the first photos are written.
photos_past 30
shot importacao-em-andamento
b="$(box 600)"
shot importacao-concluida
answer "$b"
stop_program

# Photo-only mode, in a window opened anew: the box ticked, the source's file in the target
# field, opened by its path.
start_program
click 20 340
type_into 200 312 "$BANCOS/origem.fdb"
answer "$(box 30)"
press_run
photos_past 120
shot modo-fotos-em-andamento
# The summary, then the compaction's question.
answer "$(box 600)"
b="$(box 120)"
shot pergunta-compactar
answer "$b"
sleep 1
echo "Pictures in $OUT: $(du -cb "$OUT"/*.png | tail -n1 | cut -f1) bytes in all"
