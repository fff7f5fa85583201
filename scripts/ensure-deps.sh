#!/bin/sh
# Checks for the Debian packages a build needs: cmake, g++ and make, and
# those named. As root it installs what is missing with apt-get; otherwise
# it names the packages to install and fails.
# Usage: ensure-deps.sh [package ...]
set -u

needed="cmake g++ make $*"
missing=""
for pkg in $needed; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $pkg"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing missing packages:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends $missing ||
    { apt-get update && apt-get install -y --no-install-recommends $missing; } || exit 1
  exit 0
fi
echo "Missing Debian packages:$missing" >&2
echo "Install them with: sudo apt-get install$missing" >&2
exit 1
