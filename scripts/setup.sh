#!/usr/bin/env bash
# Installs the Debian packages that building Zorvane needs; with --tests, also those that testing and
# benchmarking it need.
# Works as root or through sudo; does nothing when everything is already there.
set -euo pipefail

# What building the program and its window needs, and what the window needs at run time.
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libqt6svg6
  libgl-dev
  libgsf-1-dev libxlsxwriter-dev libfreexl-dev libxml2-dev zlib1g-dev
  # ZIP archives read for the true names of unpacked files.
  libarchive-dev
  qt6-translations-l10n
  # The manual page is made from --help.
  help2man
  fonts-wqy-zenhei
  # The hash by which undo knows a copy as the run wrote it (XXH3-128).
  libxxhash-dev
  # Dates taken: libexiv2 and libheif.
  libexiv2-dev libheif-dev
  # The rename rules: letter case, word breaks and transliteration through ICU; unicode-data holds the
  # Unihan readings scripts/make-polyphones.py makes the table of characters with several readings from.
  libicu-dev unicode-data
)

# With --tests, what the tests and benchmarks need besides (scripts/test.sh asks for it): the window
# starts without them, so a first start does not wait for LibreOffice.
if [ "${1:-}" = --tests ]; then
  packages+=(
    python3-xlrd
    # The workbook tests write sheets with openpyxl, as the scripts of the table's authors do.
    python3-openpyxl
    # The export test opens an exported .csv in LibreOffice (headless) to see every name kept exactly.
    libreoffice-calc-nogui
    desktop-file-utils appstream dpkg-dev file
    # The package is checked as Debian checks its own.
    lintian
    xvfb xauth
    # The check's test mounts a small FAT image, or exFAT through FUSE where the kernel has no FAT.
    dosfstools exfatprogs exfat-fuse
    # The engine's tests on exFAT through FUSE and on bindfs.
    fuse3 bindfs util-linux
    # Renames on an SSH mount: the network-mount test starts its own sshd on a free port of 127.0.0.1
    # and mounts it with sshfs.
    openssh-server sshfs
    # The tests make their pictures with ImageMagick and exiftool and check the dates against
    # exiftool; the datename benchmark runs the exiv2 tool as its baseline, the utf8 one convmv.
    exiv2 libimage-exiftool-perl imagemagick convmv
  )
fi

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
