#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking Zorvane needs.
# Works as root or through sudo; does nothing when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libqt6svg6
  libgl-dev
  libgsf-1-dev libxlsxwriter-dev libfreexl-dev libxml2-dev zlib1g-dev
  # ZIP archives read for the true names of unpacked files; convmv is the baseline of the UTF-8 bench.
  libarchive-dev convmv
  qt6-translations-l10n
  python3-xlrd
  # The export test opens an exported .csv in LibreOffice (headless) to see every name kept exactly.
  libreoffice-calc-nogui
  desktop-file-utils appstream dpkg-dev file
  # The manual page is made from --help; the package is checked as Debian checks its own.
  help2man lintian
  fonts-wqy-zenhei
  xvfb xauth
  # The check's test mounts a small FAT image, or exFAT through FUSE where the kernel has no FAT.
  dosfstools exfatprogs exfat-fuse
  # The journal's checksums; the engine's tests on exFAT through FUSE and on bindfs.
  zlib1g-dev fuse3 bindfs util-linux
  # The hash by which undo knows a copy as the run wrote it (XXH3-128).
  libxxhash-dev
  # Dates taken: libexiv2 and libheif; the tests make their pictures with ImageMagick and exiftool
  # and check the dates against exiftool; the datename benchmark runs the exiv2 tool as its baseline.
  libexiv2-dev libheif-dev exiv2 libimage-exiftool-perl imagemagick
  # The rename rules: letter case, word breaks and transliteration through ICU; unicode-data holds the
  # Unihan readings scripts/make-polyphones.py makes the table of characters with several readings from.
  libicu-dev unicode-data
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
