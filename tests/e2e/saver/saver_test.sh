#!/usr/bin/env bash
# The saver on a virtual screen, one case per run: saver_test.sh CASE (see CMakeLists.txt).
# Pictures are made here with ImageMagick: screen-sized solid colours, so that every window of
# the picture shows the same colour, and a gradient whose colour gives the pixel's position.
source "$(dirname "$0")/../lib.sh"

SAVER="Pellisand_Main"
BACK=3366cc  # 0x00BBGGRR 0xCC6633 as RRGGBB
ARTIFACTS=${NUBIKA_ARTIFACTS:-$WORK/artifacts}
mkdir -p "$ARTIFACTS"

# saver_settings KEY=VALUE...: a settings file whose picture folder is $WORK/pictures, with the
# background colour above, sorted order and own size unless the arguments say otherwise.
saver_settings() {
  {
    printf '[Section]\r\n画像のﾌｫﾙﾀﾞ=%s\r\n背景色= %d\r\n' "$WORK/pictures" $((0xCC6633))
    printf '画像ﾁｪﾝｼﾞ= 0\r\n'
    [[ " $* " == *" 画像のｻｲｽﾞ="* ]] || printf '画像のｻｲｽﾞ= 0\r\n'
    for pair in "$@"; do printf '%s\r\n' "$pair"; done
  } | iconv -f UTF-8 -t CP932 >"$WORK/settings.ini"
  export NUBIKA_SETTINGS="$WORK/settings.ini"
}
solid_picture() {  # solid_picture NAME RRGGBB [WxH]
  mkdir -p "$WORK/pictures"
  convert -size "${3:-1024x768}" "xc:#$2" "BMP3:$WORK/pictures/$1.bmp"
}

ROOT=""
pixel() {  # pixel X Y: RRGGBB of the screen
  "$TEST_WINDOW" pixel "$ROOT" "$1" "$2"
}
start_saver() {
  start_nubika /s
  wait_window "$SAVER" 60
  ROOT=$(xwininfo -root | awk '/Window id:/ {print $4}')
}
screenshot() {
  import -window root "$ARTIFACTS/$1.png" 2>/dev/null || true
}
now_ms() {
  echo $(($(date +%s%N) / 1000000))
}

# The centres, corners and edges of the fifteen holes of the default grid on 1024 x 768, with
# hole 0 at (87, 129) and hole 14 at (767, 469).
check_grid() {  # check_grid PICTURE_COLOUR [MARGINS]: MARGINS (default "0 0" "1023 767") too
  local col row left top margins=("0 0" "1023 767")
  (($# > 1)) && margins=("${@:2}")
  for row in 0 1 2; do
    for col in 0 1 2 3 4; do
      left=$((87 + 170 * col))
      top=$((129 + 170 * row))
      for p in "$((left + 85)) $((top + 85))" "$((left + 85)) $((top + 4))" \
        "$((left + 4)) $((top + 85))" "$((left + 165)) $((top + 85))"; do
        # shellcheck disable=SC2086
        [[ $(pixel $p) == "$1" ]] || fail "hole $col,$row: ($p) is $(pixel $p), not the picture $1"
      done
      for p in "$((left + 2)) $((top + 2))" "$((left + 167)) $((top + 2))" \
        "$((left + 2)) $((top + 167))" "$((left + 167)) $((top + 167))"; do
        # shellcheck disable=SC2086
        [[ $(pixel $p) == "$BACK" ]] || fail "hole $col,$row: corner ($p) is $(pixel $p), not $BACK"
      done
    done
  done
  for p in "86 300" "937 300" "500 128" "500 639" "${margins[@]}"; do
    # shellcheck disable=SC2086
    [[ $(pixel $p) == "$BACK" ]] || fail "($p) outside the grid is $(pixel $p), not $BACK"
  done
}

case_holes() {
  solid_picture a 20c060
  saver_settings
  start_saver
  [[ "$WINDOW_GEOMETRY" == 1024x768+0+0 ]] || fail "saver window at $WINDOW_GEOMETRY"
  wait_until 30 bash -c "[[ \$('$TEST_WINDOW' pixel $ROOT 172 214) == 20c060 ]]" ||
    fail "hole 0 never showed the picture: $(pixel 172 214)"
  screenshot holes
  check_grid 20c060
}

# Through a hole the picture is seen upright at the placement's scale: on a screen-sized
# gradient whose red is x / 4 and whose green is y / 3, points 40 pixels apart across a hole differ
# by 10 in red only, and points 60 pixels apart down a hole by 20 in green only. The same holds
# for a half-sized gradient (red x / 2, green y / 1.5) fitted to the screen, which doubles it;
# shown at its own size instead, it would differ by twice as much.
check_window_of_picture() {  # check_window_of_picture WIDTH HEIGHT SIZE_MODE SHOT
  mkdir -p "$WORK/pictures"
  convert -size "$1x$2" xc:black -channel R -fx "floor(i*256/$1)/255" \
    -channel G -fx "floor(j*256/$2)/255" -channel B -fx '0.5' +channel -depth 8 \
    "BMP3:$WORK/pictures/gradient.bmp"
  saver_settings "画像のｻｲｽﾞ= $3"
  start_saver
  wait_until 30 bash -c "[[ \$('$TEST_WINDOW' pixel $ROOT 172 214) != $BACK ]]" ||
    fail "hole 0 never showed the picture"
  # One grab holds one frame: the holes move between frames, so all points come from it.
  local shot="$ARTIFACTS/$4.png"
  import -window root "$shot" || fail "no screenshot"
  local row col cx cy c h v points=""
  for row in 0 1 2; do
    for col in 0 1 2 3 4; do
      cx=$((87 + 170 * col + 85))
      cy=$((129 + 170 * row + 85))
      points+="%[hex:p{$cx,$cy}] %[hex:p{$((cx + 40)),$cy}] %[hex:p{$cx,$((cy + 60))}] "
    done
  done
  local values
  read -r -a values < <(convert "$shot" -format "$points" info: | tr 'A-F' 'a-f')
  ((${#values[@]} == 45)) || fail "could not read the screenshot: ${values[*]}"
  for ((i = 0; i < 15; ++i)); do
    c=${values[i * 3]} h=${values[i * 3 + 1]} v=${values[i * 3 + 2]}
    local dr=$((0x${h:0:2} - 0x${c:0:2})) dg=$((0x${v:2:2} - 0x${c:2:2}))
    [[ $dr == 10 && ${h:2:4} == "${c:2:4}" && $dg == 20 && ${v:0:2} == "${c:0:2}" &&
      ${c:4:2} == "${h:4:2}" && ${c:4:2} == "${v:4:2}" ]] ||
      fail "hole $i shows no upright window at the scale: centre $c, +40 x $h, +60 y $v"
  done
}
case_window_of_picture() { check_window_of_picture 1024 768 0 window_of_picture; }
case_fitted_picture() { check_window_of_picture 512 384 1 fitted_picture; }

# 800 pixels across: the grid is 50 pixels wider than the screen, so the outer holes are cut by
# 25 pixels on both sides; vertically (600 - 510) / 2 = 45.
case_narrow_screen() {
  solid_picture a 20c060 800x600
  saver_settings
  start_saver
  [[ "$WINDOW_GEOMETRY" == 800x600+0+0 ]] || fail "saver window at $WINDOW_GEOMETRY"
  wait_until 30 bash -c "[[ \$('$TEST_WINDOW' pixel $ROOT 60 130) == 20c060 ]]" ||
    fail "hole 0 never showed the picture: $(pixel 60 130)"
  screenshot narrow_screen
  # Hole 0 spans -25 to 145: its disc reaches the screen's left edge at its middle row.
  [[ $(pixel 0 130) == 20c060 ]] || fail "hole 0 is not cut at the left edge: $(pixel 0 130)"
  [[ $(pixel 799 130) == 20c060 ]] || fail "hole 4 is not cut at the right edge: $(pixel 799 130)"
  [[ $(pixel 145 47) == "$BACK" ]] || fail "corner between holes 0 and 1: $(pixel 145 47)"
  [[ $(pixel 400 20) == "$BACK" ]] || fail "top margin: $(pixel 400 20)"
  [[ $(pixel 400 130) == 20c060 ]] || fail "hole 2: $(pixel 400 130)"
}

case_no_holes() {
  solid_picture a 20c060
  saver_settings '穴・横数= 0'
  start_saver
  still_running 3 || fail "the saver ended by itself"
  screenshot no_holes
  for p in "172 214" "512 384" "0 0" "1023 767"; do
    # shellcheck disable=SC2086
    [[ $(pixel $p) == "$BACK" ]] || fail "($p) is $(pixel $p) without holes, not $BACK"
  done
}

# Picture changes: red and blue alternate (sorted order) in hole 0. Sets CHANGES to the times of
# the first COUNT changes seen, in ms after the first picture appeared.
watch_changes() {  # watch_changes COUNT LIMIT_SECONDS
  local count=$1 limit=$2 last="" start=0 now c
  CHANGES=()
  local deadline=$((SECONDS + limit))
  while ((SECONDS < deadline)); do
    c=$(pixel 172 214) || continue
    now=$(now_ms)
    if [[ "$c" != "$last" ]]; then
      if [[ "$c" == ff0000 || "$c" == 0000ff ]]; then
        if [[ -z "$last" || "$last" == "$BACK" ]]; then
          start=$now
        else
          CHANGES+=($((now - start)))
          ((${#CHANGES[@]} >= count)) && return 0
        fi
      fi
      last=$c
    fi
    sleep 0.02
  done
  return 1
}
check_period() {  # check_period SECONDS
  solid_picture a ff0000
  solid_picture b 0000ff
  saver_settings "ｲﾝﾀｰﾊﾞﾙ= $(($1 - 1))"
  start_saver
  watch_changes 4 60 || fail "fewer than four picture changes in 60 s: ${CHANGES[*]}"
  # Every change lands on its second; sampling adds a little, a loaded machine a bit more.
  local i expected
  for i in 0 1 2 3; do
    expected=$(($1 * 1000 * (i + 1)))
    ((CHANGES[i] > expected - 600 && CHANGES[i] < expected + 600)) ||
      fail "change $((i + 1)) at ${CHANGES[i]} ms, expected about $expected ms (${CHANGES[*]})"
  done
  echo "picture changes at ${CHANGES[*]} ms"
}
case_interval_0() { check_period 1; }
case_interval_1() { check_period 2; }

# A key or a click ends the process with exit code 0 within half a second; movement and the
# wheel before it do not end it.
quick_end() {  # quick_end XDOTOOL_ARGS...
  solid_picture a 20c060
  saver_settings
  start_saver
  wait_until 30 bash -c "[[ \$('$TEST_WINDOW' pixel $ROOT 172 214) == 20c060 ]]" ||
    fail "the picture never came"
  xdotool mousemove 300 300 mousemove 700 500 click 4 click 5
  still_running 1 || fail "the saver ended on mouse movement or the wheel"
  local t0 t1
  t0=$(now_ms)
  xdotool "$@"
  while kill -0 "$NUBIKA_PID" 2>/dev/null; do
    (($(now_ms) - t0 > 10000)) && fail "still running 10 s after 'xdotool $*'"
    sleep 0.01
  done
  t1=$(now_ms)
  wait "$NUBIKA_PID"
  local code=$?
  [[ $code == 0 ]] || fail "exit code $code after 'xdotool $*'"
  echo "ended $((t1 - t0)) ms after 'xdotool $*'"
  ((t1 - t0 <= 500)) || fail "ended only $((t1 - t0)) ms after 'xdotool $*'"
}
case_key_ends() { quick_end key shift; }
case_click_ends() { quick_end click 1; }

# The preview: the built-in still of the saver's look (black, five by three holes with pieces of
# a colourful picture) in the host window, and its end within a second of the host going away.
case_preview() {
  start_preview_in_host
  ROOT=$HELPER_ID
  bright() {  # bright X Y: the pixel is far from black
    local c
    c=$(pixel "$1" "$2") || return 1
    (($((0x${c:0:2} + 0x${c:2:2} + 0x${c:4:2})) > 200))
  }
  wait_until 30 bright 25 31 || fail "the first hole of the preview is $(pixel 25 31)"
  import -window "$HELPER_ID" "$ARTIFACTS/preview.png" 2>/dev/null || true
  local x y c
  for x in 25 50 75 100 126; do
    for y in 31 56 81; do
      bright "$x" "$y" || fail "preview hole at ($x, $y) is $(pixel "$x" "$y")"
    done
  done
  for p in "2 2" "149 2" "2 109" "149 109" "76 10"; do
    # shellcheck disable=SC2086
    c=$(pixel $p)
    (($((0x${c:0:2} + 0x${c:2:2} + 0x${c:4:2})) < 40)) || fail "preview background ($p) is $c"
  done
  local t0
  t0=$(now_ms)
  kill "$HELPER_PID"
  wait_exit 20
  [[ $EXIT_CODE == 0 ]] || fail "exit code $EXIT_CODE after the host went away"
  echo "preview ended $(($(now_ms) - t0)) ms after its host"
  (($(now_ms) - t0 <= 1000)) || fail "the preview ended only $(($(now_ms) - t0)) ms after its host"
}

# As a daemon's hack the saver draws the grid into the daemon's window at that window's size.
case_hosted_draws() {
  solid_picture a 20c060
  saver_settings
  helper_window "daemon window" --size 1024x768
  start_nubika -window-id "$HELPER_ID"
  ROOT=$HELPER_ID
  wait_until 60 bash -c "[[ \$('$TEST_WINDOW' pixel $ROOT 172 214) == 20c060 ]]" ||
    fail "hole 0 never showed the picture in the daemon's window: $(pixel 172 214)"
  import -window "$HELPER_ID" "$ARTIFACTS/hosted.png" 2>/dev/null || true
  # (The helper's window may reach beyond the screen, where its pixels cannot be read.)
  check_grid 20c060 "0 0"
  kill "$HELPER_PID"
  wait_exit 20
  [[ $EXIT_CODE == 0 ]] || fail "exit code $EXIT_CODE after the daemon's window went away"
}

"case_$1"
