#!/bin/sh
# The built manual pages are clean for mandoc and groff, carry the release's
# date and version in .TH with nothing left unconfigured, and have an
# OPTIONS section (every program has options).
#   man_pages_test.sh DATE VERSION PAGE...
# Exit status 77 (a skip) when mandoc or groff is not installed.
set -u
date=$1
version=$2
shift 2
for tool in mandoc groff; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed (Debian packages mandoc, groff-base)"
    exit 77
  fi
done
failed=0
for page do
  complaints=$({ mandoc -Tlint -W warning "$page"; groff -ww -man -z "$page"; } 2>&1)
  if [ -n "$complaints" ]; then
    echo "$page:"
    echo "$complaints"
    failed=1
  fi
  if ! grep -q "^\.TH [^ ]* 1 $date \"Decimon $version\"" "$page"; then
    echo "$page: no date $date and version $version in $(grep '^\.TH' "$page")"
    failed=1
  fi
  if grep -n '@[A-Z_]*@' "$page"; then
    echo "$page: left unconfigured"
    failed=1
  fi
  if ! grep -q '^\.SH OPTIONS' "$page"; then
    echo "$page: no OPTIONS section"
    failed=1
  fi
done
exit $failed
