#!/usr/bin/env bash
# A running player taking files, folders and commands from later starts:
#   remote_test.sh EXE HELPER bus     on a private session bus (run under
#                                     dbus-run-session)
#   remote_test.sh EXE HELPER socket  with no session bus: the socket
# A second start hands a folder over and ends with 0; --status --json tells
# what plays; --next moves on and into the history; a flood of 1000 commands
# leaves the player answering and its playlist whole; garbage is refused.
# Every wait is on an event (a bus signal, a file, a reply); the time limits
# only catch a hang.
set -u
exe=$1
helper=$2
mode=$3
home=$(mktemp -d)
monitor=
player=
flood=
cleanup() {
  [ -n "$flood" ] && kill "$flood" 2>/dev/null
  [ -n "$player" ] && kill "$player" 2>/dev/null && wait "$player"
  [ -n "$monitor" ] && kill "$monitor" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" XDG_CACHE_HOME="$home/cache"
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
fail() { echo "$*"; exit 1; }
helper() { python3 "$helper" "$@"; }
case $mode in
  bus) [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || fail "no session bus: run under dbus-run-session" ;;
  socket) unset DBUS_SESSION_BUS_ADDRESS ;;
  *) fail "mode bus or socket, not $mode" ;;
esac
mkdir -m 700 "$home/run"
socket_path="$home/run/orvelin.socket"

# In order, neither random nor on to the next by itself; every track lasts
# minutes, so it still plays whenever the test looks.
config="$home/config/Orvelin Project/Orvelin/Config"
playlist="$home/config/Orvelin Project/Orvelin/Playlist/default.m3u"
mkdir -p "$config" "$(dirname "$playlist")" "$home/music/album/disc 2"
printf '[Option]\r\nPlaylist=default\r\nRandomTrack=0\r\nAutoNext=0\r\nRepeatSong=0\r\nBaloonWindow=0\r\n' \
  >"$config/Option.ini"
python3 - "$home/music" <<'WAV'
import sys, wave
for name in ("first.wav", "extra.wav", "album/a1.wav", "album/a2.wav", "album/disc 2/a3.wav"):
    with wave.open(sys.argv[1] + "/" + name, "wb") as w:
        w.setnchannels(1), w.setsampwidth(2), w.setframerate(8000)
        w.writeframes(bytes(2 * 8000 * 300))
WAV

if [ "$mode" = bus ]; then
  # The calls on our interface, to see that a second start takes the bus.
  mkfifo "$home/calls"
  dbus-monitor --session "type='method_call',interface='org.orvelin.Orvelin1'" >"$home/calls" 2>&1 &
  monitor=$!
  exec 3<"$home/calls"
fi
await_call() {
  [ "$mode" = bus ] || return 0
  local line
  while IFS= read -r -t 60 line <&3; do
    [[ $line == *"member=$1"* ]] && return 0
  done
  fail "no call of $1 on the bus"
}

# No player yet: commands start none and say so.
"$exe" --next 2>"$home/err"
[ $? -eq 3 ] || fail "--next without a player: not status 3"
out=$("$exe" --status)
[ $? -eq 3 ] && [ "$out" = "not running" ] || fail "--status without a player: \"$out\""
[ ! -e "$socket_path" ] || fail "a command without a player left a socket"

"$exe" "$home/music/first.wav" &
player=$!
helper await-file "$playlist" "first.wav" || fail "the first start's file never reached its playlist"
[ "$(stat -c %a "$socket_path")" = 600 ] || fail "the socket is not private: $(stat -c %a "$socket_path")"

# A second start from another folder, with a relative path: it hands the
# folder over and ends.
(cd "$home/music" && "$exe" album /Open) || fail "the second start ended with status $?"
await_call Open
helper await-file "$playlist" "album/a1.wav" "album/a2.wav" "disc 2/a3.wav" ||
  fail "the folder never reached the running player's playlist"

status=$("$exe" --status --json) || fail "--status --json failed"
helper json-check "$status" state=playing "file=$home/music/first.wav" title=first.wav row=1 rows=4 || exit 1
line=$("$exe" --status) || fail "--status failed"
[[ $line == playing$'\t'*$'\t'5:00$'\t'first.wav$'\t\t' ]] || fail "--status line: \"$line\""

# Enqueued files join without playing; one that is not there is named, and
# the start fails.
"$exe" --enqueue "$home/music/extra.wav" || fail "--enqueue failed"
await_call Enqueue
helper await-file "$playlist" "extra.wav" || fail "the enqueued file never joined the playlist"
helper json-check "$("$exe" --status --json)" row=1 rows=5 "file=$home/music/first.wav" || exit 1
"$exe" --enqueue "$home/music/missing.wav" 2>"$home/err" && fail "a missing file was taken without a word"
grep -q "no such file" "$home/err" || fail "no word of the missing file: $(cat "$home/err")"
# A start with nothing to hand over brings the window up, and ends.
"$exe" || fail "a plain second start ended with status $?"
await_call Raise

"$exe" --next || fail "--next failed"
await_call Next
helper json-check "$("$exe" --status --json)" row=2 "file=$home/music/album/a1.wav" || exit 1
# Paused, so that the position is where the seek put it.
"$exe" --pause --seek 100 --volume 40 || fail "--pause, --seek and --volume failed"
status=$("$exe" --status --json)
helper json-check "$status" state=paused || exit 1
python3 -c 'import json,sys; s=json.loads(sys.argv[1]); sys.exit(not 99.5 < s["position"] < 100.5)' "$status" ||
  fail "--seek 100 did not go to 100 s: $status"
"$exe" --seek -40.5 || fail "--seek -40.5 failed"
python3 -c 'import json,sys; s=json.loads(sys.argv[1]); sys.exit(not 59 < s["position"] < 60)' \
  "$("$exe" --status --json)" || fail "--seek -40.5 did not go back"
"$exe" --play || fail "--play failed"

# Refused with an error; the player goes on.
"$exe" --seek 9999 2>"$home/err" && fail "a seek past the end was not refused"
grep -q "refused" "$home/err" || fail "no word of the refusal: $(cat "$home/err")"
if [ "$mode" = bus ]; then
  dest=(--session --print-reply --dest=org.orvelin.Orvelin /org/orvelin/Orvelin)
  for garbage in "Seek string:soon" "Open array:string:relative.mp3" "Open int32:1 int32:2" "SetVolume int32:500" \
    "Launch" "Enqueue array:string:" "Raise"; do
    read -r -a words <<<"$garbage"
    method=${words[0]}
    dbus-send "${dest[@]}" "org.orvelin.Orvelin1.$method" "${words[@]:1}" >/dev/null 2>"$home/err" &&
      fail "the bus took $garbage"
    grep -q "org.freedesktop.DBus.Error" "$home/err" || fail "$garbage: $(cat "$home/err")"
  done
fi
helper socket-garbage "$socket_path" || exit 1

# A flood in a loop; meanwhile the player still answers.
before=$(grep -v '^#' "$playlist")
if [ "$mode" = bus ]; then
  # Sent without waiting for answers: what the queue cannot take is refused.
  (for _ in $(seq 1000); do
    dbus-send --session --type=method_call --dest=org.orvelin.Orvelin /org/orvelin/Orvelin org.orvelin.Orvelin1.Next
  done) &
  flood=$!
else
  # One connection's calls are carried out one after the other, all of them.
  helper socket-flood "$socket_path" 1000 &
  flood=$!
fi
timeout 60 "$exe" --status >/dev/null || fail "no status during the flood"
if [ "$mode" = bus ]; then
  timeout 60 busctl --user get-property org.mpris.MediaPlayer2.orvelin /org/mpris/MediaPlayer2 \
    org.mpris.MediaPlayer2.Player PlaybackStatus >/dev/null || fail "no media controls during the flood"
fi
wait "$flood" || fail "the flood failed"
flood=
status=$(timeout 60 "$exe" --status --json) || fail "no status after the flood"
helper json-check "$status" rows=5 state=playing || exit 1
kill -0 "$player" || fail "the player is gone"

# Closed the way the user would; it saves, and leaves no socket behind.
kill -TERM "$player"
wait "$player"
code=$?
player=
[ "$code" -eq 0 ] || fail "exit status $code"
[ ! -e "$socket_path" ] || fail "the socket stayed behind"
[ "$(grep -v '^#' "$playlist")" = "$before" ] || fail "the flood changed the playlist"
history=$(helper history "$home/config/Orvelin Project/Orvelin/Config/song.ini")
[ "$(printf '%s\n' "$history" | head -2 | tr '\n' ' ')" = "1 2 " ] || fail "history starts: $(printf '%s' "$history" | head -3)"
exit 0
