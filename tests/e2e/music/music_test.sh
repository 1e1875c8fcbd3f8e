#!/usr/bin/env bash
# The saver's music on a virtual screen, one case per run: music_test.sh CASE (see
# CMakeLists.txt). SDL's disk audio driver writes the mix to $MIX in real time, 44100 frames of
# 16-bit stereo a second, so the file's length is a clock of what has been played; TONE_TOOL
# makes the tone fixtures and tells which tone sounds where in that file.
source "$(dirname "$0")/../lib.sh"
[[ -x "${TONE_TOOL:-}" ]] || fail "TONE_TOOL names no program"

SAVER="Pellisand_Main"
RATE=44100
MIX="$WORK/mix.raw"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$MIX"

# music_settings KEY=VALUE...: one picture, and the music lines given.
music_settings() {
  mkdir -p "$WORK/pictures"
  convert -size 64x48 xc:'#2080ff' "BMP3:$WORK/pictures/blue.bmp"
  {
    printf '[Section]\r\n画像のﾌｫﾙﾀﾞ=%s\r\n' "$WORK/pictures"
    for pair in "$@"; do printf '%s\r\n' "$pair"; done
  } | iconv -f UTF-8 -t CP932 >"$WORK/settings.ini"
  export NUBIKA_SETTINGS="$WORK/settings.ini"
}

frames() {
  local bytes
  bytes=$(stat -c %s "$MIX" 2>/dev/null) || bytes=0
  echo $((bytes / 4))
}
# wait_frames FRAMES SECONDS: the disk driver has written FRAMES frames while nubika runs.
wait_frames() {
  wait_until "$2" bash -c "! kill -0 $NUBIKA_PID || \
    (( \$(stat -c %s '$MIX' 2>/dev/null || echo 0) / 4 >= $1 ))"
  kill -0 "$NUBIKA_PID" 2>/dev/null || fail "nubika ended by itself"
  (($(frames) >= $1)) || fail "only $(frames) of $1 frames of sound written after $2 s"
}
ms() {  # ms FRAMES: the frames as milliseconds of sound
  echo $(($1 * 1000 / RATE))
}

# hear EXPECTED FORBIDDEN MIN_PERCENT CANDIDATES...: runs the saver and listens, then ends it
# with a key. From the frame count when the saver window is seen (W): EXPECTED must begin
# sounding before W + 1 s of sound, must fill at least MIN_PERCENT of the time from its onset to
# W + 3 s, FORBIDDEN (0 for none) must never sound, and EXPECTED must still sound in the second
# before the key. After the key: exit code 0, the file ends within 5 s of sound and stops growing.
hear() {
  local expected=$1 forbidden=$2 percent=$3
  local candidates=("${@:4}")
  start_nubika /s
  wait_window "$SAVER" 60
  local w
  w=$(frames)
  local until=$((w + 3 * RATE))
  wait_frames "$until" 120
  local runs
  runs=$("$TONE_TOOL" runs "$MIX" 0 "$until" "${candidates[@]}") || fail "could not read $MIX"
  echo "window seen at frame $w ($(ms "$w") ms of sound); tone runs (Hz first end):"
  echo "$runs"
  local onset
  onset=$(awk -v e="$expected" '$1 == e {print $2; exit}' <<<"$runs")
  [[ -n "$onset" ]] || fail "$expected Hz never sounded in the 3 s after the window appeared"
  echo "$expected Hz begins $(ms $((onset - w))) ms of sound after the window appeared"
  ((onset <= w + RATE)) ||
    fail "$expected Hz began only $(ms $((onset - w))) ms of sound after the window appeared"
  if ((forbidden != 0)); then
    ! awk -v f="$forbidden" '$1 == f {found = 1} END {exit !found}' <<<"$runs" ||
      fail "$forbidden Hz sounded"
  fi
  local heard
  heard=$(awk -v e="$expected" '$1 == e {sum += $3 - $2} END {print sum + 0}' <<<"$runs")
  echo "$expected Hz fills $((heard * 100 / (until - onset)))% from its onset"
  ((heard * 100 >= percent * (until - onset))) ||
    fail "$expected Hz fills only $((heard * 100 / (until - onset)))% from its onset, not $percent%"

  local key
  key=$(frames)
  runs=$("$TONE_TOOL" runs "$MIX" $((key - RATE)) "$key" "${candidates[@]}") ||
    fail "could not read $MIX"
  awk -v e="$expected" '$1 == e {found = 1} END {exit !found}' <<<"$runs" ||
    fail "$expected Hz no longer sounded in the second before the key: $runs"
  xdotool key shift
  wait_exit 20
  [[ $EXIT_CODE == 0 ]] || fail "exit code $EXIT_CODE after the key"
  local end
  end=$(frames)
  echo "the file ends $(ms $((end - key))) ms of sound after the key"
  ((end - key <= 5 * RATE)) || fail "sound went on for $(ms $((end - key))) ms after the key"
  sleep 1.5
  (($(frames) == end)) || fail "the file grew from $end to $(frames) frames after the exit"
}

# A 30 s MP3 of 500 Hz: it sounds from the start without a gap (the saver restarts it only
# after its end).
case_mp3() {
  "$TONE_TOOL" wav "$WORK/tone.wav" 500:30 || fail "could not write the WAV"
  lame --quiet -b 128 "$WORK/tone.wav" "$WORK/tone.mp3" || fail "lame could not make the MP3"
  music_settings 'BGM区分= 2' "BGMﾌｧｲﾙ=$WORK/tone.mp3"
  hear 500 0 95 250 500 1000
}

# Three tracks of 400, 800 and 1600 Hz with track 2 repeated: track 1 is never heard; track 2
# (1 s long) sounds most of the time, track 3 only until the next 200 ms poll jumps back.
case_cd_image() {
  mkdir -p "$WORK/disc"
  "$TONE_TOOL" cue "$WORK/disc" 400:1 800:1 1600:3 || fail "could not write the disc image"
  export NUBIKA_CDROM="$WORK/disc/disc.cue"
  music_settings 'BGM区分= 1' 'BGMﾘﾋﾟｰﾄ= 2'
  hear 800 400 50 400 800 1600
}

"case_$1"
