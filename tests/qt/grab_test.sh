#!/usr/bin/env bash
# `orvelin --grab FILE --window NAME` saves a picture of a window opened over
# the started player and quits; an unknown name fails and lists the windows.
# The main window grabs in the light and in the dark theme.
set -u
exe=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
fail() { echo "$*"; exit 1; }

# Each start on a machine of its own: nothing one run saves reaches the next.
# $settings, when set, is the machine's Option.ini.
settings=
run() {
  local machine
  machine=$(mktemp -d -p "$home")
  if [ -n "$settings" ]; then
    mkdir -p "$machine/config/Orvelin Project/Orvelin/Config"
    printf '%b' "$settings" >"$machine/config/Orvelin Project/Orvelin/Config/Option.ini"
  fi
  HOME="$machine" XDG_CONFIG_HOME="$machine/config" XDG_RUNTIME_DIR="$machine" "$exe" "$@"
}

# Width and height from a PNG's header, or nothing when it is not a PNG.
png_size() {
  [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || return 1
  od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }'
}

run --grab "$home/main.png" --window TForm1 2>"$home/err" || fail "main window: exit status $? ($(cat "$home/err"))"
size=$(png_size "$home/main.png") || fail "main window: no PNG written"
read -r width height <<<"$size"
# The main window is never lower than its minimum of 600 pixels.
[ "$width" -ge 240 ] && [ "$height" -ge 600 ] || fail "main window: implausible picture ${width}x${height}"

# The main window at its design size in the light and in the dark theme:
# the same layout, and the dark picture is dark where the light one is light.
for theme in Light Dark; do
  settings="[Option]\r\nThemeAuto=0\r\nTheme$theme=1\r\nCheckBox_ShowPL=1\r\nWindow=wsNormal\r\nWidth=743\r\nHeight=562\r\n"
  run --grab "$home/$theme.png" 2>"$home/err" || fail "$theme theme: exit status $? ($(cat "$home/err"))"
  png_size "$home/$theme.png" >/dev/null || fail "$theme theme: no PNG written"
done
settings=
[ "$(png_size "$home/Light.png")" = "$(png_size "$home/Dark.png")" ] ||
  fail "the themes give different sizes: $(png_size "$home/Light.png") and $(png_size "$home/Dark.png")"
read -r width height <<<"$(png_size "$home/Light.png")"
[ "$width" -ge 743 ] || fail "the design width is not kept: $width"
python3 - "$home/Light.png" "$home/Dark.png" <<'EOF' || exit 1
import struct, sys, zlib
# The mean lightness (0..255) of an 8-bit RGB or RGBA picture as Qt writes it.
def lightness(path):
    data = open(path, "rb").read()
    pos, chunks, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR": header = struct.unpack(">IIBBBBB", body)
        if kind == b"IDAT": chunks += body
        pos += 12 + length
    width, height, depth, colour = header[:4]
    assert depth == 8 and colour in (2, 6), header
    step = 3 if colour == 2 else 4
    raw, stride, rows, prev = zlib.decompress(chunks), width * step, [], bytearray(width * step)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b, c = prev[i], prev[i - step] if i >= step else 0
            p = a + b - c
            pred = [0, a, b, (a + b) // 2, a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else b if abs(p - b) <= abs(p - c) else c][kind]
            line[i] = (line[i] + pred) & 255
        rows.append(line)
        prev = line
    total = sum(sum(row[i:i + 3]) for row in rows for i in range(0, stride, step))
    return total / (3 * width * height)
light, dark = lightness(sys.argv[1]), lightness(sys.argv[2])
if not (light > 180 and dark < 80):
    print("the themes do not look light and dark: mean lightness %.0f and %.0f" % (light, dark))
    sys.exit(1)
EOF

run --grab "$home/settings.png" --window TForm2 2>"$home/err" || fail "settings window: exit status $? ($(cat "$home/err"))"
png_size "$home/settings.png" >/dev/null || fail "settings window: no PNG written"
cmp -s "$home/main.png" "$home/settings.png" && fail "the settings picture is the main window's"

run --grab "$home/cover.png" --window TForm4 2>"$home/err" || fail "cover window: exit status $? ($(cat "$home/err"))"
png_size "$home/cover.png" >/dev/null || fail "cover window: no PNG written"

run --grab "$home/tags.png" --window TForm7 2>"$home/err" || fail "tag editor: exit status $? ($(cat "$home/err"))"
size=$(png_size "$home/tags.png") || fail "tag editor: no PNG written"
read -r width height <<<"$size"
# The editor's fixed client area is 560 x 400.
[ "$width" -ge 560 ] && [ "$height" -ge 400 ] || fail "tag editor: implausible picture ${width}x${height}"

run --grab "$home/none.png" --window TFormNone 2>"$home/err"
status=$?
[ "$status" -ne 0 ] || fail "an unknown window ended with status 0"
grep -q 'no window "TFormNone"' "$home/err" || fail "no clear message: $(cat "$home/err")"
grep -q 'TForm1, TForm2, TForm3, TForm4' "$home/err" || fail "the known windows are not listed: $(cat "$home/err")"
[ ! -e "$home/none.png" ] || fail "a picture was written for an unknown window"
exit 0
