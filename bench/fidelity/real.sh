#!/usr/bin/env bash
# Real pages from Debian's documentation packages (scripts/install-deps --bench):
# renders each with our page view and with headless Chromium given the same
# default font, size and margins, and prints both times, the pixel difference
# of the first 2000 rows and the page-length ratio (ours / Chromium's, from
# the last row with ink; past 32,000 px from a picture of the page's end).
# Writes NAME.side.png beside.
# Usage: [ONLY=REGEX] bench/fidelity/real.sh BUILD_DIR [OUT_DIR]   (ONLY picks pages by path)
set -euo pipefail
build="$(cd "${1:?build directory}" && pwd)"
out="${2:-$build/fidelity-real}"
mkdir -p "$out/src" "$out/chromium"
export QT_QPA_PLATFORM=offscreen
width=800
tall=32000
dr=/usr/share/debian-reference dv=/usr/share/developers-reference/de mg=/usr/share/doc/maint-guide-de/html
lx=/usr/share/doc/lynx-common/lynx_help db=/usr/share/doc/db5.3-doc cpp=/usr/share/cppreference/doc/html/en
pages=(
  $dr/index.de.html $dr/pr01.de.html $dr/ch01.de.html $dr/ch02.de.html $dr/ch03.de.html $dr/ch04.de.html
  $dr/ch05.de.html $dr/ch06.de.html $dr/ch07.de.html $dr/ch08.de.html $dr/ch09.de.html $dr/ch10.de.html
  $dr/ch11.de.html $dr/ch12.de.html $dr/apa.de.html
  $mg/index.de.html $mg/start.de.html $mg/first.de.html $mg/modify.de.html $mg/dreq.de.html $mg/dother.de.html
  $mg/build.de.html $mg/checkit.de.html $mg/upload.de.html $mg/update.de.html $mg/advanced.de.html
  $dv/index.html $dv/pkgs.html $dv/best-pkging-practices.html $dv/resources.html
  $lx/lynx_help_main.html.gz $lx/keystrokes/keystroke_help.html.gz $lx/keystrokes/movement_help.html.gz
  $db/programmer_reference/index.html $db/csharp/html/N_BerkeleyDB.htm
  $cpp/cpp/container/vector.html $cpp/cpp/string/basic_string.html
  /usr/share/man/man3/RegExp.3tcl.gz /usr/share/man/man3/DString.3tcl.gz
)
# What our main view uses by default: Tahoma 10 pt (13 px), margins 8 px top and bottom, 2 px at the sides.
user_css='<style>html{font-family:Tahoma;font-size:13px}body{margin:8px 2px}</style>'
# Chromium gets the same fonts: Wine's Tahoma (which we load ourselves, but
# fontconfig does not list), 13 px as medium and for monospace (keywords such
# as small and x-small count from it), and the families our generic names map
# to: Courier New, Times New Roman and Arial by their Liberation relatives.
mkdir -p "$out/profile/Default" "$out/fonts"
[ -e /usr/share/wine/fonts/tahoma.ttf ] && ln -sf /usr/share/wine/fonts/tahoma.ttf "$out/fonts/"
cat >"$out/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><include ignore_missing="yes">/etc/fonts/fonts.conf</include>
<dir>$out/fonts</dir><cachedir>$out/fontcache</cachedir></fontconfig>
CONF
cat >"$out/profile/Default/Preferences" <<'PREFS'
{"webkit":{"webprefs":{"default_font_size":13,"default_fixed_font_size":13,"fonts":{
 "standard":{"Zyyy":"Tahoma"},"fixed":{"Zyyy":"Liberation Mono"},
 "serif":{"Zyyy":"Liberation Serif"},"sansserif":{"Zyyy":"Liberation Sans"}}}}}
PREFS
printf "%-34s %9s %9s %7s %7s\n" page "ours ms" "chrom ms" "diff %" ratio
ratios=()
for page in "${pages[@]}"; do
  [ -z "${ONLY:-}" ] || [[ "$page" =~ $ONLY ]] || continue
  [ -e "$page" ] || { echo "missing $page" >&2; continue; }
  name="$(echo "${page#/usr/share/}" | tr '/' '_')"; name="${name%.gz}"
  src="$page"
  case "$page" in
    *.3tcl.gz) src="$out/src/$name.html"; zcat "$page" | man2html -r >"$src" 2>/dev/null || true
               sed -i '1,/^$/{/^Content-type/d}' "$src" ;;
    *.gz) mkdir -p "$out/src/$(dirname "${page#/usr/share/}")"; src="$out/src/${page#/usr/share/}"; src="${src%.gz}"
          zcat "$page" >"$src" ;;
  esac
  # Chromium gets the page with our defaults first in its head, based where the page lies.
  chrome="$out/chromium/$name.html"
  python3 - "$src" "$chrome" "$user_css" <<'PY'
import re, sys
src, dst, css = sys.argv[1:4]
html = open(src, 'rb').read().decode('utf-8', 'replace')
folder = src.rsplit('/', 1)[0]
base = '<base href="file://%s/">' % folder

def disc_name(href):
    # A disc finds names without regard to letter case, Chromium does not:
    # a sheet linked by another case is given by its real name.
    import os
    path = os.path.normpath(os.path.join(folder, href))
    if os.path.exists(path) or '://' in href:
        return href
    parts, found = path.strip('/').split('/'), '/'
    for part in parts:
        names = {n.lower(): n for n in (os.listdir(found) if os.path.isdir(found) else [])}
        if part.lower() not in names:
            return href
        found = os.path.join(found, names[part.lower()])
    return 'file://' + found

html = re.sub(r'(<link\b[^>]*\bhref=")([^"]+)(")',
              lambda m: m.group(1) + disc_name(m.group(2)) + m.group(3), html, flags=re.I)
m = re.search(r'<head[^>]*>', html, re.I) or re.search(r'<html[^>]*>', html, re.I)
at = m.end() if m else 0
open(dst, 'w').write(html[:at] + base + css + html[at:])
PY
  t0=$(date +%s%N)
  "$build/bin/pageview_render" --render "$src" --width $width --out "$out/$name.ours.png" 2>"$out/$name.ours.err" || true
  t1=$(date +%s%N)
  FONTCONFIG_FILE="$out/fonts.conf" chromium --headless --no-sandbox --disable-gpu --hide-scrollbars \
    --user-data-dir="$out/profile" --window-size="$width,$tall" \
    --screenshot="$out/$name.chromium.png" "file://$chrome" >/dev/null 2>&1 || true
  t2=$(date +%s%N)
  ours=$("$build/bin/fidelity_compare" --length "$out/$name.ours.png" 2>/dev/null || echo 0)
  theirs=$("$build/bin/fidelity_compare" --length "$out/$name.chromium.png" 2>/dev/null || echo 0)
  # A page longer than the picture: its length from a picture of its end.
  # Ours says how long the page is ("the picture shows the first N of M
  # pixels") and paints the part asked for (--top, --height); Chromium gets
  # the page moved up (a transform, which leaves the layout alone).
  full=$(sed -n 's/^the picture shows the first [0-9]* of \([0-9]*\) pixels.*/\1/p' "$out/$name.ours.err" | head -1)
  if [ -n "$full" ] && [ "$full" -gt "$tall" ]; then
    top=$((full - tall + 1000))
    "$build/bin/pageview_render" --render "$src" --width $width --top $top --height $tall \
      --out "$out/$name.ours-end.png" 2>/dev/null || true
    end=$("$build/bin/fidelity_compare" --length "$out/$name.ours-end.png" 2>/dev/null || echo 0)
    [ "$end" -gt 0 ] && ours=$((top + end))
  fi
  top=0
  while [ "$theirs" -ge $((top + tall - 100)) ] && [ $top -lt 300000 ]; do
    top=$((top + tall - 2000))
    python3 - "$chrome" "$out/chromium/$name.end.html" "$user_css" $top <<'PY'
import sys
src, dst, css, top = sys.argv[1:5]
html = open(src).read()
open(dst, 'w').write(html.replace(css, css + '<style>html{transform:translateY(-%spx)}</style>' % top, 1))
PY
    FONTCONFIG_FILE="$out/fonts.conf" chromium --headless --no-sandbox --disable-gpu --hide-scrollbars \
      --user-data-dir="$out/profile" --window-size="$width,$tall" \
      --screenshot="$out/$name.chromium-end.png" "file://$out/chromium/$name.end.html" >/dev/null 2>&1 || true
    end=$("$build/bin/fidelity_compare" --length "$out/$name.chromium-end.png" 2>/dev/null || echo 0)
    theirs=$((top + end))
  done
  diff=$("$build/bin/fidelity_compare" "$out/$name.ours.png" "$out/$name.chromium.png" "$out/$name.side.png" 2>/dev/null || echo -)
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "-" }')
  printf "%-34.34s %9d %9d %7s %7s\n" "$name" $(((t1 - t0) / 1000000)) $(((t2 - t1) / 1000000)) "$diff" "$ratio"
  # the range is judged on the exact ratio, not the printed one (1.0297 prints 1.030)
  [ "$ratio" = - ] || ratios+=("$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.6f", a / b }')")
done
printf "%s\n" "${ratios[@]}" | awk '$1 != "" { n++; d = $1 - 1; if (d < 0) d = -d; s += d; if (d <= 0.03) w++ }
  END { if (n) printf "%d pages measured, %d within 0.97-1.03, mean deviation %.3f\n", n, w, s / n }'
echo "side-by-side pictures: $out/*.side.png (ours left, Chromium right); a page longer than $tall px is cut there"
echo "(a page longer than that is measured from a second picture of its end, NAME.*-end.png; its time is the first picture's)"
