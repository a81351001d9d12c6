#!/usr/bin/env bash
# The media controls from outside, on a private session bus (run under
# dbus-run-session): the player started with three files, as a file manager
# passes them, plays the first; Next over the bus plays the second and the
# metadata follows, the cover with it, and Previous comes back to it; the
# launcher shows the progress; Pause and Quit work too. Every wait is on the
# bus; the time limit only catches a hang.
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
printf '[Option]\r\nPlaylist=default\r\nRandomTrack=0\r\nAutoNext=0\r\nRepeatSong=0\r\nBaloonWindow=0\r\nProgressBox=1\r\n' \
  >"$config/Option.ini"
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
# Reads the bus's signals until one holds the text; each is kept in $seen.
seen="$home/seen"
: >"$seen"
await() {
  local line
  while IFS= read -r -t 60 line <&3; do
    printf '%s\n' "$line" >>"$seen"
    [[ $line == *"$1"* ]] && return 0
  done
  fail "no signal with: $1"
}
# The same, for a signal that may have come already.
awaitSeen() { grep -qF -- "$1" "$seen" || await "$1"; }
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
# Checks Metadata against the second file (what it says after which call is $3).
check_second() {
  python3 - "$1" "$2" "$3" "$home" <<'EOF'
import json, sys, urllib.parse
before, now, after, home = json.loads(sys.argv[1])["data"], json.loads(sys.argv[2])["data"], sys.argv[3], sys.argv[4]
def value(m, key): return m.get(key, {}).get("data")
art = value(now, "mpris:artUrl") or ""
def cover():
    # The cover, where the URL says, a picture file.
    try:
        with open(urllib.parse.unquote(art.removeprefix("file://")), "rb") as f:
            return art.startswith("file://") and f.read(3) in (b"\xff\xd8\xff", b"\x89PN")
    except OSError:
        return False
checks = [
    (value(now, "xesam:title") == "Glass Steps", "title"),
    (value(now, "xesam:artist") == ["Orvelin Ensemble"], "artist"),
    (value(now, "mpris:trackid") != value(before, "mpris:trackid"), "a new track id"),
    (4_000_000 < (value(now, "mpris:length") or 0) < 7_000_000, "length in microseconds"),
    (value(now, "xesam:url") == "file://" + home + "/music/02%20Glass%20Steps.flac", "file URL"),
    (cover(), "the cover file"),
]
for ok, what in checks:
    if not ok:
        print("wrong metadata after " + after + ":", what, json.dumps(now))
        sys.exit(1)
EOF
}
check_second "$first" "$second" Next || exit 1

# The launcher shows the playing file's progress, under the installed desktop entry's name.
awaitSeen "com.canonical.Unity.LauncherEntry.Update ('application://org.orvelin.Orvelin.desktop', {'progress': <"
grep -F "LauncherEntry.Update" "$seen" | grep -qF "'progress-visible': <true>" ||
  await "'progress-visible': <true>"

# A file without tags goes by its name.
player_call Next || fail "Next failed"
await "'xesam:title': <'03 Long.wav'>"
third=$(metadata)
# Previous comes back to the second file, its cover too.
player_call Previous || fail "Previous failed"
await "'xesam:title': <'Glass Steps'>"
check_second "$third" "$(metadata)" Previous || exit 1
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
