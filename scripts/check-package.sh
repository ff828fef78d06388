#!/usr/bin/env bash
# Checks a built Debian package of Tidewire:
#   scripts/check-package.sh PACKAGE.deb VERSION
# 1. the name is tidewire_VERSION_amd64.deb and `dpkg-deb -c` lists every file
#    users and desktops rely on; 2. lintian reports no errors; 3. unpacked with
#    `dpkg -x` into a scratch root, its programs run and print VERSION.
# Prints one line per check and ends with "PASSED FAILED".
set -uo pipefail
deb=$1
version=$2
passed=0
failed=0
ok() { echo "package check passed: $1"; passed=$((passed + 1)); }
bad() { echo "package check FAILED: $1"; failed=$((failed + 1)); }

expected=(
  ./usr/bin/tidewire
  ./usr/bin/tidewire-sim
  ./usr/share/applications/com.tidewire.app.desktop
  ./usr/share/icons/hicolor/scalable/apps/com.tidewire.app.svg
  ./usr/share/icons/hicolor/48x48/apps/com.tidewire.app.png
  ./usr/share/icons/hicolor/128x128/apps/com.tidewire.app.png
  ./usr/share/icons/hicolor/256x256/apps/com.tidewire.app.png
  ./usr/share/metainfo/com.tidewire.app.metainfo.xml
  ./usr/share/man/man1/tidewire.1.gz
  ./usr/share/man/man1/tidewire-sim.1.gz
  ./usr/share/bash-completion/completions/tidewire
  ./usr/share/bash-completion/completions/tidewire-sim
)
if [ "$(basename "$deb")" != "tidewire_${version}_amd64.deb" ] || [ ! -f "$deb" ]; then
  bad "no package named tidewire_${version}_amd64.deb ($deb)"
else
  listing=$(dpkg-deb -c "$deb" | awk '{print $NF}')
  missing=()
  for f in "${expected[@]}"; do grep -qxF -- "$f" <<<"$listing" || missing+=("$f"); done
  if [ "${#missing[@]}" -eq 0 ]; then ok "contents"; else bad "contents: missing ${missing[*]}"; fi
fi

# lintian: errors fail; warnings are shown for the record.
if lint=$(lintian --tag-display-limit 0 "$deb" 2>&1); then :; fi
[ -n "$lint" ] && echo "$lint"
if grep -q '^E: ' <<<"$lint" || ! command -v lintian >/dev/null; then bad "lintian"; else ok "lintian (no errors)"; fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
if dpkg -x "$deb" "$root" \
   && out=$("$root/usr/bin/tidewire" --version) && [ "$out" = "tidewire $version" ] \
   && out=$("$root/usr/bin/tidewire-sim" --version) && [ "$out" = "tidewire-sim $version" ] \
   && appstreamcli validate --no-net "$root/usr/share/metainfo/com.tidewire.app.metainfo.xml" >/dev/null; then
  ok "unpacked programs print $version; metainfo is valid"
else
  bad "unpacked package (--version: ${out:-nothing})"
fi

echo "$passed $failed"
