#!/bin/sh
# End to end: the real program under a virtual X server opens the page's
# source with Ctrl+E, takes typed text with an umlaut and saves it with
# Ctrl+S; the page on disc gets the entity and the old page goes to the trash.
# Usage: e2e_editor.sh PROGRAM SCRATCH-FOLDER
set -eu
program=$1
scratch=$2

rm -rf "$scratch"
mkdir -p "$scratch/disc/DIZERUZA" "$scratch/data"
printf '[DizeRUZA]\r\nApplication=Editor\r\nWindow=0\r\n' >"$scratch/disc/DIZERUZA/DIZERUZA.INI"
printf '<HTML><HEAD><TITLE>Editorseite</TITLE></HEAD><BODY><P>Text</P></BODY></HTML>\r\n' \
  >"$scratch/disc/DIZERUZA/DIZERUZA.HTM"

cat >"$scratch/run.sh" <<'INNER'
#!/bin/sh
program=$1
disc=$2
# An argument (the start page itself) keeps the sponsor window away.
"$program" --disc "$disc" "$disc/DIZERUZA/DIZERUZA.HTM" &
pid=$!
status=1
find() { timeout 30 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
if main=$(find '^Editorseite$') && [ -n "$main" ]; then
  xdotool windowfocus --sync "$main"
  xdotool key ctrl+e
  if editor=$(find '^Quelltext von .*DIZERUZA.HTM$') && [ -n "$editor" ]; then
    xdotool windowfocus --sync "$editor"
    xdotool key ctrl+End
    xdotool type 'Gruesse'
    xdotool key adiaeresis
    if [ -n "$(find 'DIZERUZA.HTM\*$')" ]; then
      xdotool key ctrl+s
      [ -n "$(find 'DIZERUZA.HTM$')" ] && status=0
    else
      echo "the caption got no star"
    fi
  else
    echo "no editor window appeared"
  fi
else
  echo "no main window appeared"
fi
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
exit $status
INNER

unset QT_QPA_PLATFORM
export XDG_DATA_HOME="$scratch/data"
xvfb-run -a sh "$scratch/run.sh" "$program" "$scratch/disc"
expected=$(printf '<HTML><HEAD><TITLE>Editorseite</TITLE></HEAD><BODY><P>Text</P></BODY></HTML>\r\nGruesse&auml;')
actual=$(cat "$scratch/disc/DIZERUZA/DIZERUZA.HTM")
if [ "$actual" != "$expected" ]; then
  echo "saved page is '$actual'"
  exit 1
fi
if ! ls "$scratch/data/Trash/files/" | grep -q DIZERUZA.HTM; then
  echo "the old page is not in the trash"
  exit 1
fi
echo "editor end-to-end test passed"
