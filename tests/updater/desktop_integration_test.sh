#!/usr/bin/env bash
# Installs the desktop component into a temporary prefix and opens a magnet
# link and a .torrent file with the desktop's own opener (xdg-open), with a
# temporary XDG data home, so that only our desktop entry can answer. A
# stand-in `vidmora` first on PATH records what it was started with.
#
#   desktop_integration_test.sh BUILD_DIR
set -euo pipefail
# The opener hands links to desktop entries only on a display.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a "$0" "$@"
fi
build="$1"
work="$(mktemp -d /tmp/vidmora-desktop-XXXXXX)"
trap 'rm -rf -- "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" --component desktop >/dev/null
share="$work/prefix/share"
for f in applications/vidmora.desktop mime/packages/vidmora.xml \
         icons/hicolor/scalable/apps/vidmora.svg icons/hicolor/48x48/apps/vidmora.png \
         icons/hicolor/256x256/apps/vidmora.png applications/mimeinfo.cache; do
  [ -s "$share/$f" ] || { echo "not installed: $f"; exit 1; }
done
desktop-file-validate "$share/applications/vidmora.desktop"

mkdir -p "$work/bin" "$work/config"
cat > "$work/bin/vidmora" <<STANDIN
#!/bin/sh
printf '%s\n' "\$@" >> "$work/started"
STANDIN
chmod +x "$work/bin/vidmora"

export XDG_DATA_HOME="$share" XDG_DATA_DIRS="$share" XDG_CONFIG_HOME="$work/config"
export XDG_CONFIG_DIRS="$work/config" XDG_CURRENT_DESKTOP="" DE="generic"
export PATH="$work/bin:/usr/bin:/bin"

magnet='magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=clip one'
handler="$(xdg-mime query default x-scheme-handler/magnet)"
[ "$handler" = vidmora.desktop ] || { echo "magnet links go to '$handler'"; exit 1; }
xdg-open "$magnet"

printf 'd8:announce0:4:infod4:name4:clipee' > "$work/clip.torrent"
[ "$(xdg-mime query filetype "$work/clip.torrent")" = application/x-bittorrent ] || { echo "no torrent type"; exit 1; }
xdg-open "$work/clip.torrent"

for _ in $(seq 100); do
  [ -f "$work/started" ] && [ "$(wc -l < "$work/started")" -ge 2 ] && break
  sleep 0.1
done
printf '%s\n%s\n' "$magnet" "$work/clip.torrent" | diff - "$work/started"
echo "desktop integration: magnet links and torrent files open with vidmora"
