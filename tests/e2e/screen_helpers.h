// Shell helpers of the end-to-end scripts that watch the screen and the
// processes from outside (xdotool, ImageMagick, pgrep).
#pragma once

namespace vidmora::testing {

// Shell helpers every scenario uses. `region NAME X Y W H` writes a
// screenshot of a screen region; `busy NAME` says whether it shows a picture
// (its grey levels spread) rather than a flat colour; `same A B` whether two
// regions are the same picture.
inline constexpr const char* kScreenHelpers = R"SH(
shots="$TMPDIR/shots"; mkdir -p "$shots"
region() { import -window root -crop "${4}x${5}+${2}+${3}" +repage "$shots/$1.png"; }
busy() { [ "$(convert "$shots/$1.png" -colorspace Gray -format '%[fx:standard_deviation>0.05]' info:)" = 1 ]; }
same() { [ "$(compare -metric AE "$shots/$1.png" "$shots/$2.png" null: 2>&1)" = 0 ]; }
waitfor() {  # waitfor SECONDS COMMAND...: until the command succeeds
  limit=$(( $1 * 10 )); shift; n=0
  until "$@" >/dev/null 2>&1; do n=$((n+1)); [ $n -ge $limit ] && return 1; sleep 0.1; done
}
named() { xdotool search --name "$1"; }
players() { pgrep -f -- '-sla[v]e' ; }
noplayers() { ! players; }
click() { xdotool mousemove "$1" "$2" click 1; }
# The magnet link of a library item (its id is the SHA-1 of its path) on the
# clipboard, a click into the link box, which takes it, and the play button.
playlink() {
  printf '%s' "magnet:?xt=urn:btih:$(printf '%s' "$1" | sha1sum | cut -c1-40 | tr a-f A-F)" | xclip -selection clipboard
  click 460 62
  sleep 0.5
  click 766 62
}
)SH";

}  // namespace vidmora::testing
