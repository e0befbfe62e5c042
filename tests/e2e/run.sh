#!/usr/bin/env bash
# Runs the end-to-end tests against the real program under Xvfb + openbox, inside a private session bus.
# TARNWICK_BINARY picks the executable (default: build/tarnwick of this tree); arguments go to node's test
# runner (e.g. --test-name-pattern=maximised).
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
pids=()
cleanup() {
  local status=$?
  # Window manager first, then the X server.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    timeout 5 tail --pid="${pids[i]}" -f /dev/null 2>/dev/null || kill -9 "${pids[i]}" 2>/dev/null || true
  done
  if [ "$status" -ne 0 ] || [ -e "$work/.rerun" ]; then
    echo "e2e: logs kept in $work" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A display number nobody holds (no lock file, no socket).
display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "e2e: no free X display between :90 and :140" >&2; exit 1; }

Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY="$display"
if ! timeout 10 bash -c 'until xdpyinfo >/dev/null 2>&1; do sleep 0.1; done'; then
  echo "e2e: Xvfb did not start on $display:" >&2; cat "$work/xvfb.log" >&2; exit 1
fi

# Bare Xvfb ignores maximise requests: a window manager answers them.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
if ! timeout 10 bash -c 'until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do sleep 0.1; done'; then
  echo "e2e: openbox did not start:" >&2; cat "$work/openbox.log" >&2; exit 1
fi

# One test file at a time: they share the screen, and the popup check looks at every window on it.
# Node releases without --test-concurrency get one runner per file.
cd "$HERE"
# E2E_FILES picks some files (e.g. "shell.test.js document.test.js").
# shellcheck disable=SC2206
files=(${E2E_FILES:-*.test.js})
echo "e2e: $TARNWICK_BINARY on $display"
# Each run keeps its launch logs and screenshots in a folder of its own (a rerun would overwrite them).
run_tests() {
  local tap="$1"
  shift
  mkdir -p "${tap%.tap}"
  E2E_LOG_DIR="${tap%.tap}" timeout --kill-after=10 "$TIME_LIMIT" dbus-run-session --config-file="$HERE/session-bus.conf" -- \
    node --test --test-reporter=spec --test-reporter-destination=stdout \
    --test-reporter=tap --test-reporter-destination="$tap" "$@"
}
# The tests that failed in a run, by name, from its TAP record.
failed_tests() {
  grep -E '^\s*not ok [0-9]+ - ' "$1" 2>/dev/null | sed -E 's/^\s*not ok [0-9]+ - /    /' || true
}
# One file at a time. A file that fails is run once more, since the real window under a loaded machine now
# and then loses a WebDriver session; but a test that passes only on its rerun shows a race, so every rerun
# is named with the tests that failed first, here and again in the summary at the end. A second failure
# fails the suite.
status=0
reruns=()
for f in "${files[@]}"; do
  first="$work/${f%.test.js}.first.tap"
  if ! run_tests "$first" "$@" "$f"; then
    failed="$(failed_tests "$first")"
    touch "$work/.rerun"  # keeps the logs and screenshots of the failed run
    echo "e2e: RERUN $f; these failed in its first run:"
    echo "${failed:-    (no test result recorded: the file stopped or timed out)}"
    if run_tests "$work/${f%.test.js}.second.tap" "$@" "$f"; then
      reruns+=("$f passed only on its rerun; first run failed:" "${failed:-    (no test result recorded)}")
    else
      reruns+=("$f failed twice; first run failed:" "${failed:-    (no test result recorded)}")
      status=1
    fi
  fi
done
if [ ${#reruns[@]} -gt 0 ]; then
  echo "e2e: files that needed a rerun (a test that passes only on a retry is a race to fix):"
  printf '  %s\n' "${reruns[@]}"
fi
exit $status
