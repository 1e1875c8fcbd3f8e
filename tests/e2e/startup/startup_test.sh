#!/usr/bin/env bash
# Start-up of the real program on a virtual screen: every switch, the single-instance check and
# the message about missing pictures. One case per run: startup_test.sh CASE (see the end).
source "$(dirname "$0")/../lib.sh"

SAVER="Pellisand_Main"
DIALOG="○ヌビカ●"
MESSAGE_CAPTION="ヌビカ"

expect_exit() {  # expect_exit SECONDS CODE WHAT
  wait_exit "$1"
  [[ "$EXIT_CODE" == "$2" ]] || fail "$3: exit code $EXIT_CODE, expected $2"
}

# Switches that end at once, even with pictures to show: no window is ever needed.
case_ends_at_once() {
  settings_with_pictures
  for args in "/a" "/A" "-a" "/x" "s" "/" "/r"; do
    start_nubika $args
    expect_exit 30 0 "'$args'"
    ! find_window "$SAVER" >/dev/null || fail "'$args' opened the saver"
    ! find_window "$DIALOG" >/dev/null || fail "'$args' opened the dialog"
  done
}

# The saver covers the screen in its background colour, ignores the mouse's movement and ends on
# a key press; a modifier key alone is enough.
case_saver_key() {
  BACK_COLOUR=$((0x3366CC)) settings_with_pictures  # red 0xCC, green 0x66, blue 0x33
  start_nubika /s
  wait_window "$SAVER" 60
  [[ "$WINDOW_GEOMETRY" == 1024x768+0+0 ]] || fail "saver window at $WINDOW_GEOMETRY"
  root=$(xwininfo -root | awk '/Window id:/ {print $4}')
  # Points in the margins around the grid of holes, which show the background all the time.
  for point in "0 0" "40 384" "512 60" "1023 767"; do
    # shellcheck disable=SC2086
    wait_until 20 bash -c "[[ \$('$TEST_WINDOW' pixel $root $point) == cc6633 ]]" ||
      fail "pixel ($point) is $("$TEST_WINDOW" pixel "$root" $point), not the background cc6633"
  done
  xdotool mousemove 100 100 mousemove 600 400 mousemove 900 700
  wait_until 20 bash -c "[[ \$('$TEST_WINDOW' cursor -) == hidden ]]" ||
    fail "'/s' left the cursor visible"
  xdotool click 4 click 5  # the wheel
  still_running 1 || fail "the saver ended on mouse movement or the wheel"
  xdotool key shift
  expect_exit 20 0 "saver after a key"
}

# A click ends the saver, for "-S" and for an empty command line alike; only "-S" hides the
# cursor.
case_saver_click() {
  settings_with_pictures
  for args in "-S" ""; do
    start_nubika $args
    wait_window "$SAVER" 60
    xdotool mousemove 500 300
    if [[ -n "$args" ]]; then cursor=hidden; else cursor=visible; fi
    wait_until 20 bash -c "[[ \$('$TEST_WINDOW' cursor -) == $cursor ]]" ||
      fail "'$args': the cursor is not $cursor"
    xdotool mousedown 1
    still_running 1 || fail "'$args': the saver ended on a button held down"
    xdotool mouseup 1
    expect_exit 20 0 "'$args' saver after a click"
  done
}

# The dialog's window opens for "/c" and "/c:1234" and ends the program when it is closed.
case_dialog() {
  settings_with_pictures
  for args in "/c" "/C:1234"; do
    start_nubika $args
    wait_window "$DIALOG" 60
    still_running 1 || fail "'$args': the dialog ended by itself"
    "$TEST_WINDOW" close "$WINDOW_ID"
    expect_exit 20 0 "'$args' after closing the dialog"
  done
}

# Without pictures a configuration start still opens the dialog.
case_dialog_without_pictures() {
  settings_without_pictures
  start_nubika /c
  wait_window "$DIALOG" 60
  "$TEST_WINDOW" close "$WINDOW_ID"
  expect_exit 20 0 "dialog after closing"
}

# The preview lives in the host's window, at its size, and ends when the host window goes away.
# The settings are not needed: a missing settings file changes nothing.
case_preview() {
  start_preview_in_host
  geometry=$("$TEST_WINDOW" children "$HELPER_ID" | awk '/Preview Window/ {print $2; exit}')
  [[ "$geometry" == 152x112+0+0 ]] || fail "preview at $geometry, expected 152x112+0+0"
  still_running 1 || fail "the preview ended by itself"
  [[ ! -e "$WORK/missing" ]] || fail "the preview touched the settings"
  kill "$HELPER_PID"
  expect_exit 20 0 "preview after its host went away"
}

# A preview handle that names no window ends the run at once with an error.
case_preview_invalid() {
  for args in "/p 12345" "/p" "/p window" "/p 0" "/p 99999999999"; do
    start_nubika $args
    expect_exit 30 1 "'$args'"
  done
}

# As a hack of a screen-saver daemon: drawing into the window it names (here in hexadecimal, or
# in $XSCREENSAVER_WINDOW with -root), ending when that window goes away; on the real root
# window, until it is told to end.
case_hosted() {
  settings_with_pictures
  helper_window "daemon window" --size 320x200
  start_nubika -window-id "$HELPER_ID"
  still_running 2 || fail "the hack ended by itself"
  kill "$HELPER_PID"
  expect_exit 20 0 "hack after its window went away"

  # -root with the daemon's window in the environment draws into that window.
  helper_window "virtual root" --size 320x200
  XSCREENSAVER_WINDOW=$HELPER_ID start_nubika -root
  still_running 2 || fail "the -root hack on \$XSCREENSAVER_WINDOW ended by itself"
  kill "$HELPER_PID"
  expect_exit 20 0 "-root hack after the window of \$XSCREENSAVER_WINDOW went away"

  start_nubika -root
  still_running 2 || fail "the -root hack ended by itself"
  kill -TERM "$NUBIKA_PID"
  expect_exit 20 0 "-root hack after SIGTERM"
}

# A second start while the saver or the dialog is open ends at once, whoever opened the window
# and however its title is stored: _NET_WM_NAME, or only WM_NAME inside a frame window as a window
# manager would put it.
case_instance() {
  settings_with_pictures
  for window in "$SAVER" "$DIALOG --wm-name-only --framed" "$SAVER --framed"; do
    # shellcheck disable=SC2086
    helper_window $window
    for args in "/c" "/s" "" "/p $((HELPER_ID))"; do
      start_nubika $args
      expect_exit 30 0 "'$args' beside a window '$window'"
    done
    kill "$HELPER_PID"
    wait "$HELPER_PID" 2>/dev/null
  done
  # And beside a running saver of our own, which goes on undisturbed.
  start_nubika /s
  wait_window "$SAVER" 60
  first=$NUBIKA_PID
  start_nubika /s
  expect_exit 30 0 "a second saver"
  kill -0 "$first" || fail "the first saver ended"
  NUBIKA_PID=$first
  xdotool key Escape
  expect_exit 20 0 "the first saver"
}

# Without pictures the saver shows the message in a box with an OK button, which ends the run by
# OK, Enter, Escape or the window's close button; the box takes the keyboard by itself.
case_message_box() {
  settings_without_pictures
  for how in Return Escape ok close; do
    start_nubika /s
    wait_window "$MESSAGE_CAPTION" 60
    read -r w h x y < <(sed -E 's/([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+)/\1 \2 \3 \4/' \
      <<<"$WINDOW_GEOMETRY")
    ((w >= 280 && w <= 600 && h >= 80 && h <= 200)) || fail "message box of ${w}x${h}"
    ! find_window "$SAVER" >/dev/null || fail "the saver opened beside the message"
    if [[ "$how" == Return ]]; then
      import -window root "$WORK/shot.png"
      [[ -n "${NUBIKA_ARTIFACTS:-}" ]] && mkdir -p "$NUBIKA_ARTIFACTS" &&
        cp "$WORK/shot.png" "$NUBIKA_ARTIFACTS/message_box.png"
      # The text: dark pixels in the upper half of the box, on its light background.
      dark=$(convert "$WORK/shot.png" -crop "${w}x$((h / 2))+$x+$y" +repage -colorspace gray \
        -threshold 40% -format '%[fx:round(w*h*(1-mean))]' info:)
      light=$(convert "$WORK/shot.png" -crop "${w}x${h}+$x+$y" +repage -colorspace gray \
        -threshold 80% -format '%[fx:round(w*h*mean)]' info:)
      ((dark > 300)) || fail "no text in the message box ($dark dark pixels)"
      ((light > w * h / 2)) || fail "the message box is not light ($light light pixels)"
    fi
    case "$how" in
      Return | Escape) xdotool key "$how" ;;
      ok) xdotool mousemove $((x + w / 2)) $((y + h - 30)) click 1 ;;
      close) "$TEST_WINDOW" close "$WINDOW_ID" ;;
    esac
    expect_exit 20 0 "message box closed by $how"
    ! find_window "$SAVER" >/dev/null || fail "the saver opened after the message"
  done
}

case_name=${1:?usage: startup_test.sh CASE}
"case_$case_name"
echo "PASS: $case_name"
