#!/usr/bin/env bash
# Installs the built program into a scratch prefix, validates what a desktop reads (launcher entry,
# AppStream metadata, file-manager actions), then builds the .deb, checks what it holds and depends on,
# and runs lintian over it: any error fails.
# Usage: packaging_check.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/usr" > /dev/null
desktop-file-validate "$scratch"/usr/share/applications/org.zorvane.Zorvane.desktop
appstreamcli validate --no-net "$scratch"/usr/share/metainfo/org.zorvane.Zorvane.metainfo.xml
for f in bin/zorvane libexec/zorvane/zorvane-window share/icons/hicolor/scalable/apps/zorvane.svg share/icons/hicolor/48x48/apps/zorvane.png \
         share/icons/hicolor/256x256/apps/zorvane.png share/man/man1/zorvane.1.gz \
         share/doc/zorvane/copyright share/doc/zorvane/changelog.gz \
         share/kio/servicemenus/org.zorvane.Zorvane.desktop share/nemo/actions/zorvane.nemo_action \
         share/file-manager/actions/org.zorvane.Zorvane.desktop; do
  [ -e "$scratch/usr/$f" ] || { echo "not installed: $f"; exit 1; }
done
# Never the opener of folders or pictures: the launcher claims no type.
if grep -q '^MimeType=' "$scratch"/usr/share/applications/org.zorvane.Zorvane.desktop; then
  echo "the launcher entry claims MIME types"; exit 1
fi
for action in share/kio/servicemenus/org.zorvane.Zorvane.desktop share/nemo/actions/zorvane.nemo_action \
              share/file-manager/actions/org.zorvane.Zorvane.desktop; do
  grep -q '^Name=用 Zorvane 批量改名$' "$scratch/usr/$action" && grep -q '^Exec=zorvane %F$' "$scratch/usr/$action" \
    || { echo "$action does not offer the selection to zorvane"; exit 1; }
done
# The installed zorvane finds the installed window program and starts it in its place.
QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
  "$scratch"/usr/bin/zorvane "$scratch/usr/share/doc" > "$scratch/window.log" 2>&1 &
window=$!
for _ in $(seq 100); do
  [[ $(readlink "/proc/$window/exe" || true) == "$scratch/usr/libexec/zorvane/zorvane-window" ]] && break
  sleep 0.1
done
started=$(readlink "/proc/$window/exe" || true)
kill "$window" 2> /dev/null || true
wait "$window" 2> /dev/null || true
[[ $started == "$scratch/usr/libexec/zorvane/zorvane-window" ]] \
  || { echo "the installed zorvane did not start its window:"; cat "$scratch/window.log"; exit 1; }
# The manual page is made from --help and carries its sections.
man=$(zcat "$scratch"/usr/share/man/man1/zorvane.1.gz)
for section in '.SH "EXIT STATUS"' '.SH FILES' '.SH EXAMPLES' 'Batch mode'; do
  grep -qF "$section" <<< "$man" || { echo "the manual page lacks $section"; exit 1; }
done
# Every step is one entry (lookup's usage is not split at an option), and every exit status a tag of
# its own, 130 as 0, 1 and 2.
grep -q '^\\&\.\.\. lookup .*\[\\-\\-wells\]$' <<< "$man" || { echo "the manual page splits lookup"; exit 1; }
for status in 0 1 2 130; do
  grep -A1 -x '\.TP' <<< "$man" | grep -qx "$status" || { echo "exit status $status is no tag of its own"; exit 1; }
done

(cd "$build" && cpack -G DEB -B "$scratch/package" > "$scratch/cpack.log") || { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/package/zorvane_*_*.deb)
echo "built $(basename "$deb")"
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/zorvane ./usr/libexec/zorvane/zorvane-window ./usr/share/applications/org.zorvane.Zorvane.desktop \
         ./usr/share/icons/hicolor/256x256/apps/zorvane.png; do
  grep -q " $f\$" <<< "$contents" || { echo "missing from the package: $f"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6widgets6 libgsf-1-114 libxlsxwriter qt6-qpa-plugins; do
  grep -q "$lib" <<< "$depends" || { echo "the package does not depend on $lib"; exit 1; }
done
lintian --fail-on error --tag-display-limit 0 "$deb"
