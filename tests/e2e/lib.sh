# Helpers for the desktop tests, sourced by each test script. The script runs under xvfb_run.sh,
# so DISPLAY names a screen of its own. CTest passes the programs in the environment:
#   NUBIKA        the nubika executable
#   TEST_WINDOW   the nubika_test_window helper
# Everything is polled with generous limits: a loaded machine is slow, never wrong.

set -uo pipefail
export LC_ALL=C.UTF-8
[[ -x "${NUBIKA:-}" ]] || { echo "FAIL: NUBIKA names no program" >&2; exit 1; }
[[ -x "${TEST_WINDOW:-}" ]] || { echo "FAIL: TEST_WINDOW names no program" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/nubika-e2e.XXXXXX")
BACKGROUND=()
e2e_cleanup() {
  for pid in "${BACKGROUND[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${BACKGROUND[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$WORK"
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [[ -s "$WORK/nubika.log" ]]; then
    echo "--- nubika's output:" >&2
    cat "$WORK/nubika.log" >&2
  fi
  exit 1
}

# wait_until SECONDS COMMAND...: true as soon as the command succeeds, false after SECONDS.
wait_until() {
  local limit=$1
  shift
  local deadline=$((SECONDS + limit))
  while ((SECONDS < deadline)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  "$@" >/dev/null 2>&1
}

# settings_with_pictures / settings_without_pictures: a settings file for nubika, named by
# NUBIKA_SETTINGS, whose picture folder holds one picture, or none.
# BACK_COLOUR, when set, is written as the background colour (0x00BBGGRR, in decimal).
write_settings() {
  local folder=$1
  {
    printf '[Section]\r\n画像のﾌｫﾙﾀﾞ=%s\r\n' "$folder"
    [[ -n "${BACK_COLOUR:-}" ]] && printf '背景色= %s\r\n' "$BACK_COLOUR"
  } | iconv -f UTF-8 -t CP932 >"$WORK/settings.ini"
  export NUBIKA_SETTINGS="$WORK/settings.ini"
}
settings_with_pictures() {
  mkdir -p "$WORK/pictures"
  convert -size 64x48 xc:'#2080ff' "BMP3:$WORK/pictures/blue.bmp"
  write_settings "$WORK/pictures"
}
settings_without_pictures() {
  mkdir -p "$WORK/empty"
  write_settings "$WORK/empty"
}

# start_nubika ARGS...: starts nubika in the background; NUBIKA_PID names it.
start_nubika() {
  "$NUBIKA" "$@" >"$WORK/nubika.log" 2>&1 &
  NUBIKA_PID=$!
  BACKGROUND+=("$NUBIKA_PID")
}

# wait_exit SECONDS: waits for nubika to end and sets EXIT_CODE; fails when it is still running.
wait_exit() {
  local limit=$1
  if ! wait_until "$limit" bash -c "! kill -0 $NUBIKA_PID"; then
    fail "nubika still runs after ${limit} s"
  fi
  wait "$NUBIKA_PID"
  EXIT_CODE=$?
}

# still_running SECONDS: nubika is still alive after SECONDS (it must not end by itself).
still_running() {
  sleep "$1"
  kill -0 "$NUBIKA_PID" 2>/dev/null
}

# find_window TITLE: prints "ID WxH+X+Y" of the first window of that title; false when none.
find_window() {
  local found
  found=$("$TEST_WINDOW" find "$1" 2>/dev/null) || return 1
  head -n1 <<<"$found"
}

# wait_window TITLE SECONDS: waits for the window and sets WINDOW_ID and WINDOW_GEOMETRY.
wait_window() {
  wait_until "$2" find_window "$1" || fail "no window titled '$1' within $2 s"
  read -r WINDOW_ID WINDOW_GEOMETRY < <(find_window "$1")
}

# helper_window TITLE ARGS...: opens a window of the test helper and sets HELPER_ID and
# HELPER_PID.
helper_window() {
  "$TEST_WINDOW" create "$@" >"$WORK/helper.out" 2>&1 &
  HELPER_PID=$!
  BACKGROUND+=("$HELPER_PID")
  wait_until 20 grep -qE '^0x[0-9a-f]+$' "$WORK/helper.out" ||
    fail "the test helper opened no window: $(cat "$WORK/helper.out")"
  HELPER_ID=$(head -n1 "$WORK/helper.out")
}

# start_preview_in_host: a 152 x 112 host window (HELPER_ID) with nubika's preview inside it,
# started without a settings file (the preview never reads one).
start_preview_in_host() {
  export NUBIKA_SETTINGS="$WORK/missing/settings.ini"
  helper_window "preview host" --size 152x112
  start_nubika /p "$((HELPER_ID))"
  wait_until 60 bash -c "'$TEST_WINDOW' children $HELPER_ID | grep -q 'Preview Window'" ||
    fail "no preview inside the host window"
}
