#!/usr/bin/env bash
# Signs a release package for the update check: writes "<package>.sig", the
# signed statement the player verifies before it uses a download.
#
#   scripts/sign-release.sh PRIVATE-KEY.pem PACKAGE VERSION [ARCHITECTURE]
#   scripts/sign-release.sh --new-key PRIVATE-KEY.pem
#
# The architecture defaults to what the package's name says
# (Orvelin-1.2.0-linux-x86_64.tar.gz, orvelin_1.2.0_amd64.deb). --new-key
# makes an Ed25519 key and prints the public half as the bytes the program
# builds in (src/update/package.cpp). See docs/updates.md.
set -euo pipefail

die() { echo "sign-release: $*" >&2; exit 1; }

public_bytes() {
  openssl pkey -in "$1" -pubout -outform DER | tail -c 32 | od -An -v -tx1 |
    tr -s ' \n' ' ' | sed -e 's/^ //' -e 's/ $//' -e 's/\([0-9a-f][0-9a-f]\)/0x\1,/g' -e 's/,$//'
}

if [[ ${1:-} == --new-key ]]; then
  [[ $# -eq 2 ]] || die "usage: $0 --new-key PRIVATE-KEY.pem"
  [[ ! -e $2 ]] || die "$2 exists; not overwritten"
  (umask 077 && openssl genpkey -algorithm ed25519 -out "$2")
  echo "public key: $(public_bytes "$2")"
  exit 0
fi

[[ $# -eq 3 || $# -eq 4 ]] || die "usage: $0 PRIVATE-KEY.pem PACKAGE VERSION [ARCHITECTURE]"
key=$1 package=$2 version=$3 arch=${4:-}
[[ -r $key ]] || die "cannot read the key $key"
[[ -f $package ]] || die "no package $package"
[[ $version =~ ^[0-9]+(\.[0-9]+)*$ ]] || die "a version is numbers and dots: $version"
name=$(basename -- "$package")
if [[ -z $arch ]]; then
  case $name in
    *-linux-*.tar.gz) arch=${name##*-linux-}; arch=${arch%.tar.gz} ;;
    *_amd64.deb) arch=x86_64 ;;
    *_arm64.deb) arch=aarch64 ;;
    *) die "cannot tell the architecture from $name; give it" ;;
  esac
fi

# The player asks for the package by this name; a statement for any other
# would only be refused.
case $name in
  *.deb) debarch=$arch
         [[ $arch == x86_64 ]] && debarch=amd64
         [[ $arch == aarch64 ]] && debarch=arm64
         expected="orvelin_${version}_$debarch.deb" ;;
  *) expected="Orvelin-$version-linux-$arch.tar.gz" ;;
esac
[[ $name == "$expected" ]] || die "the player fetches version $version for $arch as $expected, not $name"

statement=$(mktemp)
signature=$(mktemp)
trap 'rm -f "$statement" "$signature"' EXIT
{
  echo "Orvelin signed package 1"
  echo "file: $name"
  echo "version: $version"
  echo "architecture: $arch"
  echo "size: $(stat -c %s -- "$package")"
  echo "sha256: $(sha256sum -- "$package" | cut -d' ' -f1)"
} >"$statement"
openssl pkeyutl -sign -rawin -inkey "$key" -in "$statement" -out "$signature"
# The key must be able to check what it signed (a wrong key file shows here).
openssl pkey -in "$key" -pubout -out "$signature.pub"
openssl pkeyutl -verify -rawin -pubin -inkey "$signature.pub" -in "$statement" -sigfile "$signature" >/dev/null ||
  { rm -f "$signature.pub"; die "the signature does not verify"; }
rm -f "$signature.pub"
{
  cat "$statement"
  echo "signature: $(base64 -w0 "$signature")"
} >"$package.sig.new"
mv -- "$package.sig.new" "$package.sig"
echo "signed $name ($version, $arch); public key $(public_bytes "$key")"
