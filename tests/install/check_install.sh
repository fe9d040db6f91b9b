#!/usr/bin/env bash
# check_install.sh BUILD_DIR CMAKE: install into a fresh prefix, then validate.
set -euo pipefail
build=$1
cmake=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

fail=0
for f in bin/lumarix share/applications/lumarix.desktop share/metainfo/de.quillmark.Lumarix.metainfo.xml \
         share/icons/hicolor/scalable/apps/lumarix.svg share/icons/hicolor/48x48/apps/lumarix.png \
         share/icons/hicolor/256x256/apps/lumarix.png; do
  if [ ! -s "$prefix/$f" ]; then
    echo "not installed: $f"
    fail=1
  fi
done
[ -x "$prefix/bin/lumarix" ] || { echo "bin/lumarix is not executable"; fail=1; }
"$prefix/bin/lumarix" --version >/dev/null || { echo "the installed program does not start"; fail=1; }

desktop-file-validate "$prefix/share/applications/lumarix.desktop" || fail=1
# Errors and warnings fail; infos and pedantic remarks do not.
appstreamcli validate --no-net --explain "$prefix/share/metainfo/de.quillmark.Lumarix.metainfo.xml" || fail=1
exit $fail
