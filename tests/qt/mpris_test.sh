#!/usr/bin/env bash
# The media controls from outside, on a private session bus (run under
# dbus-run-session): the player started with two files, as a file manager
# passes them, plays the first; Next over the bus plays the second and the
# metadata follows; Pause and Quit work too. Every wait is on the bus; the
# time limit only catches a hang.
set -u
exe=$1
samples=$2
home=$(mktemp -d)
monitor=
player=
cleanup() {
  [ -n "$player" ] && kill "$player" 2>/dev/null && wait "$player"
  [ -n "$monitor" ] && kill "$monitor" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home" XDG_CACHE_HOME="$home/cache"
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
fail() { echo "$*"; exit 1; }
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || fail "no session bus: run under dbus-run-session"

name=org.mpris.MediaPlayer2.orvelin
path=/org/mpris/MediaPlayer2
# In order, neither random nor on to the next by itself: the rows the test
# expects do not depend on how fast the machine plays.
config="$home/config/Orvelin Project/Orvelin/Config"
mkdir -p "$config" "$home/music"
printf '[Option]\r\nPlaylist=default\r\nRandomTrack=0\r\nAutoNext=0\r\nRepeatSong=0\r\nBaloonWindow=0\r\n' >"$config/Option.ini"
cp "$samples/01 Morning Arpeggio.mp3" "$samples/02 Glass Steps.flac" "$home/music/"
# Ten minutes of silence: still playing whenever the test pauses it.
python3 - "$home/music/03 Long.wav" <<'WAV'
import sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1), w.setsampwidth(2), w.setframerate(8000)
    w.writeframes(bytes(2 * 8000 * 600))
WAV

mkfifo "$home/events"
gdbus monitor --session --dest "$name" >"$home/events" 2>&1 &
monitor=$!
exec 3<"$home/events"
# Reads the bus's signals until one holds the text.
await() {
  local line
  while IFS= read -r -t 60 line <&3; do
    [[ $line == *"$1"* ]] && return 0
  done
  fail "no signal with: $1"
}
await "Monitoring signals"

"$exe" "$home/music/01 Morning Arpeggio.mp3" "file://$home/music/02%20Glass%20Steps.flac" "$home/music/03 Long.wav" &
player=$!
await "'xesam:title': <'Morning Arpeggio'>"

player_call() { dbus-send --session --print-reply --dest="$name" "$path" "org.mpris.MediaPlayer2.Player.$1" >/dev/null; }
metadata() { busctl --user --json=short get-property "$name" "$path" org.mpris.MediaPlayer2.Player Metadata; }
first=$(metadata) || fail "no Metadata property"

player_call Next || fail "Next failed"
await "'xesam:title': <'Glass Steps'>"
second=$(metadata)
python3 - "$first" "$second" "$home" <<'EOF' || exit 1
import json, sys, urllib.parse
first, second, home = json.loads(sys.argv[1])["data"], json.loads(sys.argv[2])["data"], sys.argv[3]
def value(m, key): return m.get(key, {}).get("data")
checks = [
    (value(second, "xesam:title") == "Glass Steps", "title"),
    (value(second, "xesam:artist") == ["Orvelin Ensemble"], "artist"),
    (value(second, "mpris:trackid") != value(first, "mpris:trackid"), "a new track id"),
    (4_000_000 < (value(second, "mpris:length") or 0) < 7_000_000, "length in microseconds"),
    (value(second, "xesam:url") == "file://" + home + "/music/02%20Glass%20Steps.flac", "file URL"),
]
art = value(second, "mpris:artUrl") or ""
if art:
    # The cover, where the URL says, a picture file.
    with open(urllib.parse.unquote(art.removeprefix("file://")), "rb") as f:
        checks.append((f.read(3) in (b"\xff\xd8\xff", b"\x89PN"), "the cover file"))
for ok, what in checks:
    if not ok:
        print("wrong metadata after Next:", what, json.dumps(second))
        sys.exit(1)
EOF

# A file without tags goes by its name.
player_call Next || fail "Next failed"
await "'xesam:title': <'03 Long.wav'>"
player_call Pause || fail "Pause failed"
await "'PlaybackStatus': <'Paused'>"
[ "$(busctl --user get-property "$name" "$path" org.mpris.MediaPlayer2.Player PlaybackStatus)" = 's "Paused"' ] ||
  fail "PlaybackStatus is not Paused"

dbus-send --session --print-reply --dest="$name" "$path" org.mpris.MediaPlayer2.Quit >/dev/null || fail "Quit failed"
wait "$player"
status=$?
player=
[ "$status" -eq 0 ] || fail "exit status $status after Quit"
# Closing saved the playlist: both files joined it.
playlist="$home/config/Orvelin Project/Orvelin/Playlist/default.m3u"
grep -q "01 Morning Arpeggio.mp3" "$playlist" && grep -q "02 Glass Steps.flac" "$playlist" ||
  fail "the files are not in the saved playlist"
exit 0
