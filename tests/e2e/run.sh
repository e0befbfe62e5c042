#!/usr/bin/env bash
# Runs the end-to-end tests against the real program under Xvfb + openbox, inside a private session bus.
# TARNWICK_BINARY picks the executable (default: build/tarnwick of this tree); arguments go to node's test
# runner (e.g. --test-name-pattern=maximised). Each file runs on a screen of its own (Xvfb + openbox) and in a
# session bus of its own, so E2E_JOBS files (default 4) run side by side.
set -euo pipefail

HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
TARNWICK_BINARY="$(realpath -m "${TARNWICK_BINARY:-$ROOT/build/tarnwick}")"
export TARNWICK_BINARY
TIME_LIMIT="${E2E_TIME_LIMIT:-300}"

for tool in Xvfb openbox WebKitWebDriver dbus-run-session xdotool xwininfo xprop xdpyinfo node npm; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is missing (install the test packages first)" >&2; exit 1; }
done
if [ ! -x "$TARNWICK_BINARY" ]; then
  echo "e2e: no program at $TARNWICK_BINARY (build it, or set TARNWICK_BINARY)" >&2
  exit 1
fi

# npm packages from the lock, again only when the lock changed.
stamp="$HERE/node_modules/.tarnwick-lock"
if [ ! -f "$stamp" ] || ! cmp -s "$HERE/package-lock.json" "$stamp"; then
  (cd "$HERE" && timeout 300 npm ci --no-audit --no-fund --loglevel=error)
  cp "$HERE/package-lock.json" "$stamp"
fi

work="$(mktemp -d /tmp/tarnwick-e2e.XXXXXX)"
export E2E_LOG_DIR="$work"
JOBS="${E2E_JOBS:-4}"
running=()
cleanup() {
  local status=$?
  for pid in "${running[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${running[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ "$status" -ne 0 ] || [ -e "$work/.rerun" ]; then
    echo "e2e: logs kept in $work" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A screen for one file: Xvfb on a display number nobody holds, and openbox, since bare Xvfb ignores
# maximise requests. Runs of other trees pick numbers at the same time: a number is ours once its lock
# file names our server.
screen_pids=()
start_screen() {
  local log="$1" n pid
  for n in $(seq 90 140); do
    [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ] || continue
    # -noreset: the server would otherwise reset when the readiness probe, its last client, leaves, and a
    # window manager connecting during that reset (seen on a loaded machine) finds no display.
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp -noreset >"$log.xvfb" 2>&1 &
    pid=$!
    if timeout 10 bash -c "until [ \"\$(cat /tmp/.X$n-lock 2>/dev/null | tr -d ' ')\" = $pid ] && DISPLAY=:$n xdpyinfo >/dev/null 2>&1; do
                             kill -0 $pid 2>/dev/null || exit 1; sleep 0.1; done"; then
      screen_pids+=("$pid")
      export DISPLAY=":$n"
      break
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  [ ${#screen_pids[@]} -gt 0 ] || { echo "e2e: no free X display between :90 and :140:" >&2; cat "$log.xvfb" >&2; return 1; }
  openbox --sm-disable >"$log.openbox" 2>&1 &
  screen_pids+=($!)
  if ! timeout 10 bash -c 'until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do sleep 0.1; done'; then
    echo "e2e: openbox did not start:" >&2; cat "$log.openbox" >&2; return 1
  fi
}
stop_screen() {
  local i
  # Window manager first, then the X server.
  for ((i = ${#screen_pids[@]} - 1; i >= 0; i--)); do
    kill "${screen_pids[i]}" 2>/dev/null || true
    timeout 5 tail --pid="${screen_pids[i]}" -f /dev/null 2>/dev/null || kill -9 "${screen_pids[i]}" 2>/dev/null || true
  done
  screen_pids=()
}

cd "$HERE"
# E2E_FILES picks some files (e.g. "shell.test.js document.test.js").
# shellcheck disable=SC2206
files=(${E2E_FILES:-*.test.js})
echo "e2e: $TARNWICK_BINARY, ${#files[@]} files, $JOBS side by side"
# Each run keeps its launch logs and screenshots in a folder of its own (a rerun would overwrite them).
# Files side by side would share the loopback ports: the driver picks the program's inspector port by
# binding a free one and closing it, so two files could pick the same port and one driver reach the other
# file's program. Each file's run gets a network of its own (its screen's socket is a file, still reachable).
private_net=()
if [ "$JOBS" -gt 1 ]; then
  if unshare -n true 2>/dev/null; then
    private_net=(unshare -n sh -c 'ip link set lo up && exec "$@"' sh)
  else
    echo "e2e: no network namespace of its own for each file (needs root): one file at a time"
    JOBS=1
  fi
fi
run_tests() {
  local tap="$1"
  shift
  mkdir -p "${tap%.tap}"
  E2E_LOG_DIR="${tap%.tap}" timeout --kill-after=10 "$TIME_LIMIT" "${private_net[@]}" dbus-run-session --config-file="$HERE/session-bus.conf" -- \
    node --test --test-reporter=spec --test-reporter-destination=stdout \
    --test-reporter=tap --test-reporter-destination="$tap" "$@" &
  # In the background, so that a stop of the suite ends the run and its screen at once.
  test_pid=$!
  wait "$test_pid"
}
# The tests that failed in a run, by name, from its TAP record.
failed_tests() {
  grep -E '^\s*not ok [0-9]+ - ' "$1" 2>/dev/null | sed -E 's/^\s*not ok [0-9]+ - /    /' || true
}
# One file on its own screen; its output goes to <file>.log and its outcome to <file>.result. A file that
# fails is run once more, since the real window under a loaded machine now and then loses a WebDriver
# session; but a test that passes only on its rerun shows a race, so every rerun is named with the tests
# that failed first, here and again in the summary at the end. A second failure fails the suite.
run_file() {
  local f="$1" name="$work/${1%.test.js}" failed
  shift
  test_pid=""
  trap stop_screen EXIT
  trap '[ -z "$test_pid" ] || kill "$test_pid" 2>/dev/null; exit 130' INT TERM
  if ! start_screen "$name"; then
    printf 'failed\n    (no screen)\n' >"$name.result"
    return
  fi
  echo "e2e: $f on $DISPLAY"
  if run_tests "$name.first.tap" "$@" "$f"; then
    echo passed >"$name.result"
    return
  fi
  failed="$(failed_tests "$name.first.tap")"
  failed="${failed:-    (no test result recorded: the file stopped or timed out)}"
  touch "$work/.rerun"  # keeps the logs and screenshots of the failed run
  echo "e2e: RERUN $f; these failed in its first run:"
  echo "$failed"
  if run_tests "$name.second.tap" "$@" "$f"; then
    printf 'passed only on its rerun\n%s\n' "$failed" >"$name.result"
  else
    printf 'failed twice\n%s\n' "$failed" >"$name.result"
  fi
}

status=0
reruns=()
declare -A file_of
# Prints a finished file's output in one piece and takes in its outcome.
collect() {
  local pid f name outcome
  wait -n -p pid "${running[@]}" || true
  f="${file_of[$pid]}"
  name="$work/${f%.test.js}"
  local left=() p
  for p in "${running[@]}"; do [ "$p" = "$pid" ] || left+=("$p"); done
  running=("${left[@]}")
  cat "$name.log"
  outcome="$(head -n1 "$name.result" 2>/dev/null || echo "stopped")"
  case "$outcome" in
    passed) ;;
    "passed only on its rerun") reruns+=("$f passed only on its rerun; first run failed:" "$(tail -n +2 "$name.result")") ;;
    *) reruns+=("$f $outcome; first run failed:" "$(tail -n +2 "$name.result" 2>/dev/null)"); status=1 ;;
  esac
}
for f in "${files[@]}"; do
  while [ ${#running[@]} -ge "$JOBS" ]; do collect; done
  run_file "$f" "$@" >"$work/${f%.test.js}.log" 2>&1 &
  running+=($!)
  file_of[$!]="$f"
done
while [ ${#running[@]} -gt 0 ]; do collect; done
if [ ${#reruns[@]} -gt 0 ]; then
  echo "e2e: files that needed a rerun (a test that passes only on a retry is a race to fix):"
  printf '  %s\n' "${reruns[@]}"
fi
exit $status
