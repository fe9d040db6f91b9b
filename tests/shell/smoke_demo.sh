#!/bin/sh
# End to end: the real program under a virtual X server. Its window caption,
# read back with xdotool, is the start page's title: once on the demo disc,
# once on a disc whose title differs from its application title.
# Usage: smoke_demo.sh PROGRAM DEMO-DISC SCRATCH-FOLDER
set -eu
program=$1
demo=$2
scratch=$3

rm -rf "$scratch"
mkdir -p "$scratch/disc/DIZERUZA"
printf '[DizeRUZA]\r\nApplication=Anwendung\r\nWindow=0\r\n' >"$scratch/disc/DIZERUZA/DIZERUZA.INI"
printf '<HTML><HEAD><TITLE>Seite mit Titel</TITLE></HEAD><BODY><P>Text</P></BODY></HTML>\r\n' \
  >"$scratch/disc/DIZERUZA/DIZERUZA.HTM"

# Runs inside the X server: starts the program on a disc and compares the caption.
cat >"$scratch/check.sh" <<'INNER'
#!/bin/sh
program=$1
disc=$2
expected=$3
"$program" --disc "$disc" &
pid=$!
status=0
if win=$(timeout 60 xdotool search --sync --onlyvisible --name "^$expected\$" 2>/dev/null | head -n 1) && [ -n "$win" ]; then
  caption=$(xdotool getwindowname "$win")
  if [ "$caption" != "$expected" ]; then
    echo "caption is '$caption', expected '$expected'"
    status=1
  fi
else
  echo "no window with the caption '$expected' appeared; windows:"
  xdotool search --name . getwindowname %@ 2>/dev/null || true
  status=1
fi
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
exit $status
INNER

unset QT_QPA_PLATFORM
xvfb-run -a sh "$scratch/check.sh" "$program" "$demo" "Lumarix Demo-CD"
xvfb-run -a sh "$scratch/check.sh" "$program" "$scratch/disc" "Seite mit Titel"
echo "smoke test passed"
