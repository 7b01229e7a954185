// Shell helpers of the end-to-end scripts that watch the screen and the
// processes from outside (xdotool, ImageMagick, pgrep).
#pragma once

namespace vidmora::testing {

// Shell helpers every scenario uses. Every check answers true only on
// evidence: a screenshot that could not be taken, an X server that does not
// answer or a process list that cannot be read prints a FAIL line and
// answers false, so neither a check nor its negation can pass without it.
//   `region NAME X Y W H`  a screenshot of a screen region;
//   `busy NAME` / `flat NAME`  whether it shows a picture (its grey levels
//                          spread) or a flat colour;
//   `same A B` / `differ A B`  whether two regions are the same picture;
//   `shows NAME X Y W H`   a new screenshot that is busy (for waitfor);
//   `changed NAME X Y W H` a new screenshot `NAME-now` that differs from
//                          the one taken as NAME (for waitfor);
//   `gone TITLE`           no window has the title, and the main one is there;
//   `geometry WxH`         the main window's size (an extended regex).
inline constexpr const char* kScreenHelpers = R"SH(
shots="$TMPDIR/shots"; mkdir -p "$shots"
region() {
  rm -f "$shots/$1.png"
  import -window root -crop "${4}x${5}+${2}+${3}" +repage "$shots/$1.png" 2>/dev/null && [ -s "$shots/$1.png" ] ||
    { echo "FAIL no screenshot $1"; return 1; }
}
spread() {  # 1 for a picture, 0 for a flat colour, nothing without the shot
  [ -s "$shots/$1.png" ] || { echo "FAIL no screenshot $1" >&2; return 1; }
  convert "$shots/$1.png" -colorspace Gray -format '%[fx:standard_deviation>0.05]' info:
}
busy() { [ "$(spread "$1")" = 1 ]; }
flat() { [ "$(spread "$1")" = 0 ]; }
# compare answers 0 for the same picture, 1 for different ones, 2 when it
# could not compare.
# (Helpers keep their variables apart from waitfor's `n` and `limit`.)
compared() {
  compare -metric AE "$shots/$1.png" "$shots/$2.png" null: >/dev/null 2>&1
  cmp_status=$?; [ $cmp_status -le 1 ] || echo "FAIL could not compare $1 and $2" >&2; return $cmp_status
}
same() { compared "$1" "$2"; }
differ() { compared "$1" "$2"; [ $? = 1 ]; }
shows() { region "$@" >/dev/null && busy "$1"; }
changed() { shot_name="$1"; shift; region "$shot_name-now" "$@" >/dev/null && differ "$shot_name" "$shot_name-now"; }
waitfor() {  # waitfor SECONDS COMMAND...: until the command succeeds
  limit=$(( $1 * 10 )); shift; n=0
  until "$@" >/dev/null 2>&1; do n=$((n+1)); [ $n -ge $limit ] && return 1; sleep 0.1; done
}
named() { xdotool search --name "$1"; }
gone() { ! named "$1" >/dev/null 2>&1 && named '^Vidmora媒体$' >/dev/null; }
main() { named '^Vidmora媒体$' | head -1; }
geometry() { xdotool getwindowgeometry "$(main)" | grep -qE "Geometry: $1\$"; }
# pgrep answers 1 for no process and more for an error.
players() { pgrep -f -- '-sla[v]e' ; }
noplayers() { pgrep -f -- '-sla[v]e' >/dev/null; [ $? = 1 ]; }
click() { xdotool mousemove "$1" "$2" click 1; }
# The magnet link of a library item (its id is the SHA-1 of its path) on the
# clipboard, a click into the link box, which takes it (its picture changes),
# and the play button.
playlink() {
  printf '%s' "magnet:?xt=urn:btih:$(printf '%s' "$1" | sha1sum | cut -c1-40 | tr a-f A-F)" | xclip -selection clipboard
  region linkbox 300 52 330 20
  click 460 62
  waitfor 5 changed linkbox 300 52 330 20 || echo 'FAIL the link box did not take the link'
  click 766 62
}
)SH";

}  // namespace vidmora::testing
