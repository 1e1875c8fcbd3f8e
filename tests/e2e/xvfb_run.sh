#!/usr/bin/env bash
# Runs a command on a virtual X screen of its own: starts Xvfb on a free display number
# (1024 × 768 × 24 unless NUBIKA_XVFB_SCREEN says otherwise), exports DISPLAY, runs the command
# and stops the server again, whatever the command's outcome. Exit status: the command's.
#   tests/e2e/xvfb_run.sh COMMAND [ARGS...]
set -uo pipefail

screen=${NUBIKA_XVFB_SCREEN:-1024x768x24}
work=$(mktemp -d "${TMPDIR:-/tmp}/nubika-xvfb.XXXXXX")
server=""
cleanup() {
  if [[ -n "$server" ]]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb chooses a free display itself and writes its number to the descriptor once it accepts
# connections, so parallel tests never race for a number.
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
server=$!
for ((i = 0; i < 300; i++)); do
  [[ -s "$work/display" ]] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "xvfb_run: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [[ ! -s "$work/display" ]]; then
  echo "xvfb_run: Xvfb gave no display number within 30 s" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display" | tr -d '[:space:]')"
"$@"
