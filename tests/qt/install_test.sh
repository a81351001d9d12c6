#!/usr/bin/env bash
# The installed program: the desktop entry and the AppStream metadata pass
# their validators; `cmake --install` into a temporary prefix puts every
# file where desktops look for it; the installed player, started from there,
# finds its language files (an English start looks different from one in a
# language that has no file), and so does a copy of it with its data beside it.
set -u
build=$1
source=$2
id=$3
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
fail() { echo "$*"; exit 1; }

desktop-file-validate "$source/resources/desktop/$id.desktop" || fail "desktop-file-validate failed"
appstreamcli validate --no-net "$source/resources/desktop/$id.metainfo.xml" >"$home/as.txt" 2>&1 ||
  fail "appstreamcli validate failed: $(cat "$home/as.txt")"

prefix="$home/prefix"
cmake --install "$build" --prefix "$prefix" >"$home/install.txt" 2>&1 ||
  fail "cmake --install failed: $(cat "$home/install.txt")"
for file in bin/orvelin bin/orvelin-tags bin/orvelin-audio share/orvelin/Language/English.ini \
  share/orvelin/Language/Russian.ini "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" \
  "share/icons/hicolor/scalable/apps/$id.svg"; do
  [ -e "$prefix/$file" ] || fail "not installed: $file"
done
[ -e "$prefix/portable.ini" ] && fail "a plain install made the program portable"
grep -q '^Exec=orvelin %F$' "$prefix/share/applications/$id.desktop" || fail "the entry does not pass files"
grep -q '^MimeType=.*audio/mpeg;' "$prefix/share/applications/$id.desktop" || fail "the entry takes no MP3"

# Width and height from a PNG's header.
png_size() {
  [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || return 1
  od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216 + $2*65536 + $3*256 + $4 "x" $5*16777216 + $6*65536 + $7*256 + $8 }'
}
for size in 16 22 24 32 48 64 128 256 512; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ "$(png_size "$png")" = "${size}x${size}" ] || fail "no ${size}x${size} icon"
done

export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
# A picture of the main window of `exe` on a machine of its own with the
# interface language set to $1.
grab() {
  local exe=$1 language=$2 picture=$3 machine
  machine=$(mktemp -d -p "$home")
  mkdir -p "$machine/config/Orvelin Project/Orvelin/Config"
  printf '[Option]\r\nPlaylist=default\r\n[Language]\r\nLanguage=%s\r\n' "$language" \
    >"$machine/config/Orvelin Project/Orvelin/Config/Option.ini"
  HOME="$machine" XDG_CONFIG_HOME="$machine/config" XDG_DATA_HOME="$machine/data" XDG_RUNTIME_DIR="$machine" \
    "$exe" --grab "$picture" 2>"$home/err" || fail "$exe --grab: exit status $? ($(cat "$home/err"))"
}
grab "$prefix/bin/orvelin" None "$home/none.png"
grab "$prefix/bin/orvelin" Nothing "$home/nothing.png"
cmp -s "$home/none.png" "$home/nothing.png" || fail "two starts in the built-in language look different"
grab "$prefix/bin/orvelin" English "$home/english.png"
cmp -s "$home/none.png" "$home/english.png" && fail "the installed program did not find its English file"

# Moved elsewhere with its share folder beside it, it still finds it.
moved="$home/moved"
mkdir -p "$moved"
cp -r "$prefix/bin" "$prefix/share" "$moved/"
rm -rf "$prefix"
grab "$moved/bin/orvelin" English "$home/moved.png"
cmp -s "$home/english.png" "$home/moved.png" || fail "the moved program did not find its English file"

# Portable, as the portable archive lays it out (its install component): the
# programs, portable.ini and the Language folder side by side, the settings
# beside them too. Its caption says so, so it is compared with itself in a
# language without a file.
portable="$home/portable"
cmake --install "$build" --component portable --prefix "$portable" >"$home/install.txt" 2>&1 ||
  fail "cmake --install --component portable failed: $(cat "$home/install.txt")"
for file in orvelin orvelin-tags orvelin-audio portable.ini Language/English.ini Language/Russian.ini; do
  [ -e "$portable/$file" ] || fail "not in the portable layout: $file"
done
mkdir -p "$portable/Config"
grab_portable() {
  local machine
  machine=$(mktemp -d -p "$home")
  printf '[Option]\r\nPlaylist=default\r\n[Language]\r\nLanguage=%s\r\n' "$1" >"$portable/Config/Option.ini"
  HOME="$machine" XDG_CONFIG_HOME="$machine/config" XDG_RUNTIME_DIR="$machine" "$portable/orvelin" --grab "$2" \
    2>"$home/err" || fail "portable --grab: exit status $? ($(cat "$home/err"))"
}
grab_portable None "$home/portable-none.png"
grab_portable English "$home/portable-english.png"
cmp -s "$home/portable-none.png" "$home/portable-english.png" &&
  fail "the portable program did not find its English file"
exit 0
