#!/usr/bin/env bash
# Installs what building and testing Tidewire needs on Debian 12: the apt
# packages below and the interface's npm packages (npm ci). Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  clang-14 libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev nlohmann-json3-dev libcli11-dev libspdlog-dev zlib1g-dev
  libserialport-dev libsdbus-c++-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libcurl4-openssl-dev libsodium-dev
  librsvg2-bin appstream lintian dpkg-dev clang-format-14
  socat xvfb xauth x11-utils dbus python3 python3-dbus python3-gi chromium fonts-noto-cjk
)

# The interface's tooling (Vite) needs Node ^20.19 or >= 22.12.
NODE_NEEDED="20.19"
node_ok() {  # node_ok VERSION (as "v20.19.0" or "20.19.0")
  local v=${1#v} major minor
  IFS=. read -r major minor _ <<<"$v"
  [[ $major =~ ^[0-9]+$ && $minor =~ ^[0-9]+$ ]] || return 1
  (( major == 20 && minor >= 19 )) || (( major == 22 && minor >= 12 )) || (( major > 22 ))
}
node_help() {
  echo "Tidewire's interface needs Node.js ^$NODE_NEEDED or >= 22.12 (with npm); $1." >&2
  echo "Install a newer Node.js (e.g. from https://nodejs.org or the NodeSource packages)," >&2
  echo "make sure \`node\` and \`npm\` on the PATH are that version, and run this again." >&2
  exit 1
}

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Node: use the one on the PATH when it is new enough; otherwise Debian's, but
# only if that is new enough (Debian 12's is 18); never build with an older one.
if command -v node >/dev/null && command -v npm >/dev/null; then
  node_ok "$(node --version)" || node_help "found $(node --version) at $(command -v node)"
else
  candidate=$(apt-cache policy nodejs 2>/dev/null | sed -n 's/^ *Candidate: *//p' | sed 's/^[0-9]*://')
  if [ -z "$candidate" ] || [ "$candidate" = "(none)" ] || ! node_ok "$candidate"; then
    node_help "none is installed and the system's package offers ${candidate:-none}"
  fi
  echo "Installing: nodejs ($candidate)"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nodejs >/dev/null
  # Debian ships npm apart; some nodejs builds carry their own.
  command -v npm >/dev/null || DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends npm >/dev/null
  node_ok "$(node --version)" || node_help "the installed one is $(node --version)"
fi

if [ ! -d ui/node_modules ] || [ ui/package-lock.json -nt ui/node_modules/.package-lock.json ]; then
  (cd ui && npm ci --no-audit --no-fund --loglevel=error)
fi
