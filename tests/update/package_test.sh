#!/usr/bin/env bash
# Both packages, made by CPack from this build tree, hold what they must:
# - the portable archive: one folder named after it, with the three programs,
#   the Language folder and portable.ini side by side, nothing else; the
#   program started from there is portable and speaks the language files
#   beside it;
# - the Debian package: the programs, their language files and the desktop's
#   files under /usr, the libraries it links as dependencies; the program
#   unpacked from it finds its language files.
#
#   package_test.sh BUILD-DIR SOURCE-DIR PORTABLE-NAME DESKTOP-ID
set -u
build=$1
source=$2
portable_name=$3
id=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" -G "TGZ;DEB" >"$work/cpack.txt" 2>&1 ||
  fail "cpack failed: $(cat "$work/cpack.txt")"

languages=$(cd "$source/resources/Language" && ls -- *.ini)
[ -n "$languages" ] || fail "no language files in the source tree"

# The portable archive.
archive="$work/out/$portable_name.tar.gz"
[ -f "$archive" ] || fail "no $portable_name.tar.gz; CPack made: $(ls "$work/out")"
expected=$({
  printf '%s\n' orvelin orvelin-tags orvelin-audio portable.ini
  for l in $languages; do echo "Language/$l"; done
} | sed "s|^|$portable_name/|" | sort)
listed=$(tar -tzf "$archive" | grep -v '/$' | sort)
[ "$listed" = "$expected" ] || fail "the archive holds:
$listed
instead of:
$expected"
[ -z "$(tar -tzf "$archive" | grep -v "^$portable_name/")" ] || fail "the archive has more than one top folder"
tar -xzf "$archive" -C "$work" || fail "the archive does not unpack"
portable="$work/$portable_name"
for tool in orvelin orvelin-tags orvelin-audio; do
  [ -x "$portable/$tool" ] || fail "$tool is not executable in the archive"
done

export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
# A picture of the main window of `exe` on a machine of its own, in the
# language given; a portable program keeps its settings at the path given last.
grab() {
  local exe=$1 language=$2 picture=$3 machine settings
  machine=$(mktemp -d -p "$work")
  settings=${4:-"$machine/config/Orvelin Project/Orvelin/Config/Option.ini"}
  mkdir -p "$(dirname "$settings")"
  printf '[Option]\r\nPlaylist=default\r\n[Language]\r\nLanguage=%s\r\n' "$language" >"$settings"
  HOME="$machine" XDG_CONFIG_HOME="$machine/config" XDG_DATA_HOME="$machine/data" XDG_RUNTIME_DIR="$machine" \
    "$exe" --grab "$picture" 2>"$work/err" || fail "$exe --grab: exit status $? ($(cat "$work/err"))"
}
# Portable: its settings are beside it, and its language files too (an
# English start looks different from one in a language without a file).
[ "$(HOME="$work" XDG_CONFIG_HOME="$work/config" "$portable/orvelin" --settings-path)" = \
  "$portable/Config/Option.ini" ] || fail "the unpacked program is not portable"
grab "$portable/orvelin" None "$work/portable-none.png" "$portable/Config/Option.ini"
grab "$portable/orvelin" English "$work/portable-english.png" "$portable/Config/Option.ini"
cmp -s "$work/portable-none.png" "$work/portable-english.png" &&
  fail "the portable program did not find its English file"

# The Debian package.
deb=$(ls "$work/out/"*.deb 2>/dev/null)
[ "$(echo "$deb" | wc -l)" = 1 ] && [ -f "$deb" ] || fail "not one .deb: $deb"
[ "$(dpkg-deb -f "$deb" Package)" = orvelin ] || fail "the package is not named orvelin"
arch=$(dpkg-deb -f "$deb" Architecture)
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "orvelin_${version}_$arch.deb" ] || fail "the package file is named $(basename "$deb")"
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for file in usr/bin/orvelin usr/bin/orvelin-tags usr/bin/orvelin-audio "usr/share/applications/$id.desktop" \
  "usr/share/metainfo/$id.metainfo.xml" "usr/share/icons/hicolor/scalable/apps/$id.svg" \
  "usr/share/icons/hicolor/48x48/apps/$id.png"; do
  echo "$contents" | grep -qx "\./$file" || fail "the package lacks /$file"
done
for l in $languages; do
  echo "$contents" | grep -qx "\./usr/share/orvelin/Language/$l" || fail "the package lacks the language file $l"
done
echo "$contents" | grep -q 'portable.ini' && fail "the Debian package holds portable.ini"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libc6 libqt6widgets6 libcurl4 libpulse0 libssl3 qt6-qpa-plugins; do
  echo "$depends" | grep -Eq "(^|, )$needed[ ,(]|(^|, )$needed\$" || fail "the package does not depend on $needed: $depends"
done
dpkg-deb -x "$deb" "$work/root" || fail "the package does not unpack"
grab "$work/root/usr/bin/orvelin" None "$work/deb-none.png"
grab "$work/root/usr/bin/orvelin" English "$work/deb-english.png"
cmp -s "$work/deb-none.png" "$work/deb-english.png" && fail "the packaged program did not find its English file"
exit 0
