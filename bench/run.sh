#!/bin/sh
# Throughput and peak memory of tickdec on a 100 MB price listing, beside
# programs that only read the same file.
# Usage: run.sh TICKDEC MAKE_LISTING CACHE_DIR
set -eu
tickdec=$1
make_listing=$2
cache=$3
size_mb=100
mkdir -p "$cache"

# The listings are made once and kept until the generator changes.
listing() {
  file=$cache/$1-$size_mb.txt
  if [ ! -f "$file" ] || [ "$make_listing" -nt "$file" ]; then
    echo "Generating $file ..." >&2
    "$make_listing" "$1" "$size_mb" "$file.part"
    mv "$file.part" "$file"
  fi
  echo "$file"
}
realistic=$(listing realistic)
quotes=$(listing quotes)
head -c 10000000 "$realistic" > "$cache/realistic-10.txt"
# The listing without its ticker lines: the lines that never reach the parser.
ticker_line='^([A-Z]+  )?[0-9]+/[0-9]+/[0-9]+ '
grep -v -E "$ticker_line" "$realistic" > "$cache/realistic-text.txt" || true

now() { date +%s%N; }

# Best of five runs, in MB/s (1 MB = 1,000,000 bytes); the input is read
# once before so that it comes from the page cache.
throughput() {
  file=$1
  shift
  "$@" < "$file" > /dev/null
  best=0
  for run in 1 2 3 4 5; do
    start=$(now)
    "$@" < "$file" > /dev/null
    end=$(now)
    elapsed=$((end - start))
    if [ "$best" -eq 0 ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
  done
  bytes=$(wc -c < "$file")
  awk -v b="$bytes" -v ns="$best" 'BEGIN { printf "%8.0f", b / 1000 / (ns / 1000000) }'
}

# Peak resident memory in MB.
peak_memory() {
  /usr/bin/time -v "$tickdec" < "$1" 2>&1 > /dev/null |
    awk '/Maximum resident set size/ { printf "%.1f", $NF / 1000 }'
}

lines=$(wc -l < "$realistic")
crlf=$(grep -c "$(printf '\r')\$" "$realistic" || true)
ticker=$(grep -E "$ticker_line" "$realistic" | wc -c)
echo "Realistic listing: $realistic"
echo "  $lines lines, $crlf of them ending in CR LF;" \
  "$((ticker * 100 / $(wc -c < "$realistic")))% of the bytes in ticker lines"
echo
echo "                                    MB/s"
printf '  %-30s %s   (target 500)\n' "tickdec" "$(throughput "$realistic" "$tickdec")"
printf '  %-30s %s\n' "cat" "$(throughput "$realistic" cat)"
printf '  %-30s %s\n' "wc -l" "$(throughput "$realistic" wc -l)"
printf '  %-30s %s\n' "awk 'END{print NR}'" "$(throughput "$realistic" awk 'END{print NR}')"
printf '  %-30s %s\n' "tickdec, first 10 MB" "$(throughput "$cache/realistic-10.txt" "$tickdec")"
printf '  %-30s %s\n' "tickdec, without ticker lines" "$(throughput "$cache/realistic-text.txt" "$tickdec")"
printf '  %-30s %s   (target 300)\n' "tickdec, quotation lines only" "$(throughput "$quotes" "$tickdec")"
echo
echo "tickdec peak memory (MB, target under 5):"
echo "  realistic 100 MB: $(peak_memory "$realistic")   realistic 10 MB: $(peak_memory "$cache/realistic-10.txt")   quotation lines 100 MB: $(peak_memory "$quotes")"
