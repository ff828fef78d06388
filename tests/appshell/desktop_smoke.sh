#!/usr/bin/env bash
# Desktop smoke test, run inside a virtual X server (xvfb-run):
#   desktop_smoke.sh HARNESS SCREEN_CHECK OUT_DIR [PROGRAM [SIMULATOR]]
# Starts the desktop host twice with a fresh home. Each run: the main window is
# shown after app_ready, the reaper closes the splash, exactly one window stays
# on screen, and the screen is not blank. The second run finds the value that
# the first one put in local storage. The probe page also checks that inline
# scripts are blocked, popups are not opened, a blob: worker runs (frame scripts)
# and navigation elsewhere is refused. With a SIMULATOR, the probe page also
# writes every byte value to an echoing device (tidewire-sim --echo) and must
# receive exactly those bytes back in the window.
set -euo pipefail
harness=$1
screen_check=$2
out=$3
program=${4:-}
sim=${5:-}
: "${TIDEWIRE_VERSION:?the project version, set by CTest}"
mkdir -p "$out"

home=$(mktemp -d)
pid=""
sim_pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$home"
}
trap cleanup EXIT
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state
unset TIDEWIRE_SAVE_DIR
log=$XDG_STATE_HOME/com.tidewire.app/logs/Tidewire.log

fail() {
  echo "FAIL: $*"
  echo "---- log"; cat "$log" 2>/dev/null || true
  echo "---- program output"; cat "$out/run.out" 2>/dev/null || true
  exit 1
}

# wait_for TEXT SECONDS: until the log (from line $start on) holds TEXT.
wait_for() {
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -lt $deadline ]; do
    if tail -n +"$start" "$log" 2>/dev/null | grep -qF -- "$1"; then return 0; fi
    kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for: $1"
    sleep 0.2
  done
  fail "timed out waiting for: $1"
}

viewable_windows() {
  local count=0 id
  for id in $(xwininfo -root -tree | awk '/"Tidewire"/ {print $1}'); do
    if xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable"; then count=$((count + 1)); fi
  done
  echo "$count"
}

run() {  # run N EXPECTED_STORAGE
  start=$(( $( (cat "$log" 2>/dev/null || true) | wc -l) + 1 ))
  "$harness" --probe >"$out/run.out" 2>&1 &
  pid=$!
  wait_for "setup: webview windows = [\"main\", \"splash\"]" 60
  wait_for "probe storage=$2" 60
  wait_for "probe platform {\"ok\":{\"isWin\":false,\"isMac\":false,\"version\":\"$TIDEWIRE_VERSION\"}}" 30
  wait_for 'probe unknown {"err":"Command no_such_command not found"}' 30
  wait_for 'probe event probe:pong {"n":7}' 30
  if [ -n "$sim" ]; then wait_for "probe echo: 4096 bytes byte-exact" 30; fi
  wait_for "app_ready: entered" 30
  wait_for "app_ready: main.show ok" 30
  wait_for "app_ready: main.set_focus ok" 30
  wait_for "app_ready: window 'splash' closed (late)" 30
  wait_for "probe inline scripts blocked: true" 5
  wait_for "probe popup opened: false" 5
  wait_for "probe blob worker: answered 42" 10
  wait_for "navigation to http://127.0.0.1:65000/elsewhere refused" 30
  wait_for "probe still here" 30
  sleep 1  # let the main window paint
  [ "$(viewable_windows)" = 1 ] || fail "expected only the main window on screen, found $(viewable_windows)"
  "$screen_check" "$out/desktop-$1.png" || fail "the screen is blank"
  kill -TERM "$pid"
  wait "$pid" || fail "the program did not end cleanly on SIGTERM"
  pid=""
  echo "run $1 ok"
}

if [ -n "$sim" ]; then
  "$sim" --tcp-server 127.0.0.1:0 --format none --echo >"$out/sim.out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 50); do grep -q "listening on" "$out/sim.out" && break; sleep 0.1; done
  TIDEWIRE_PROBE_ECHO_PORT=$(sed -n 's/.*listening on .*:\([0-9]*\)$/\1/p' "$out/sim.out")
  [ -n "$TIDEWIRE_PROBE_ECHO_PORT" ] || fail "the simulator did not say its port"
  export TIDEWIRE_PROBE_ECHO_PORT
fi

run 1 null
run 2 kept

# The real program with the real interface: the page itself sends app_ready.
if [ -n "$program" ]; then
  start=$(( $( (cat "$log" 2>/dev/null || true) | wc -l) + 1 ))
  "$program" >"$out/run.out" 2>&1 &
  pid=$!
  wait_for "app_ready: main.show ok" 60
  wait_for "app_ready: window 'splash' closed (late)" 30
  sleep 2  # let the interface paint
  [ "$(viewable_windows)" = 1 ] || fail "expected only the main window on screen, found $(viewable_windows)"
  "$screen_check" "$out/desktop-app.png" || fail "the screen is blank"
  kill -TERM "$pid"
  wait "$pid" || fail "the program did not end cleanly on SIGTERM"
  pid=""
  echo "run app ok"
fi
echo "desktop smoke test passed"
