#!/bin/sh
# Throughput and peak memory of tickdec on two 100 MB listings, beside
# awk 'END{print NR}', which only counts the lines of the same file, measured
# in the same run. On a shared machine the ratios hold where the rates
# drift.
# Usage: run.sh TICKDEC MAKE_LISTING ONE_PASS_SHARE CACHE_DIR
set -eu
tickdec=$1
make_listing=$2
one_pass_share=$3
cache=$4
size_mb=100
runs=7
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
# Prose alone, and the realistic listing's lines in no table's order.
prose=$(listing prose)
shuffled=$(listing shuffled)
# The shortest quotation, which the prices widen threefold: the output
# buffers' worst case.
widening=$cache/widening-$size_mb.txt
if [ ! -f "$widening" ]; then
  yes '1/1/1 1 1 1 1' | head -c $((size_mb * 1000000)) > "$widening.part"
  mv "$widening.part" "$widening"
fi

# One CPU of those this process may use, for the single-thread figures: the
# last of the list that taskset shows ("0-14", "0,2,5-7").
cpu=$(taskset -cp $$ | sed 's/.*: //' | awk -F'[,-]' '{ print $NF }')
cpus=$(nproc)

now() { date +%s%N; }

# Nanoseconds of one run of a command line with the file as standard input
# and /dev/null as standard output.
elapsed() {
  start=$(now)
  eval "$2" < "$1" > /dev/null
  end=$(now)
  echo $((end - start))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# MB/s (1 MB = 1,000,000 bytes) of a file through in a time in ns.
rate() { awk -v b="$(wc -c < "$1")" -v ns="$2" 'BEGIN { printf "%.0f", b * 1000 / ns }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Medians of $runs runs of each command line, taken in turns so that a
# change in the machine's load falls on all of them; the file is read once
# before, so that it comes from the page cache. Prints the medians in ns,
# one a line.
compare() {
  file=$1
  shift
  for command in "$@"; do eval "$command" < "$file" > /dev/null; done
  i=0
  for command in "$@"; do i=$((i + 1)); : > "$cache/times.$i"; done
  run=0
  while [ $run -lt $runs ]; do
    i=0
    for command in "$@"; do
      i=$((i + 1))
      elapsed "$file" "$command" >> "$cache/times.$i"
    done
    run=$((run + 1))
  done
  i=0
  for command in "$@"; do i=$((i + 1)); median < "$cache/times.$i"; done
}

# Peak resident memory in MB.
peak_memory() {
  file=$1
  shift
  env "$@" /usr/bin/time -v "$tickdec" < "$file" 2>&1 > /dev/null |
    awk '/Maximum resident set size/ { printf "%.1f", $NF / 1000 }'
}

awk_nr="awk 'END{print NR}'"
echo "Lines the one-pass quotation path takes:"
for file in "$realistic" "$quotes"; do
  printf '  %-28s %s\n' "$(basename "$file")" "$("$one_pass_share" "$file")"
done
echo
echo "One thread, pinned to CPU $cpu; medians of $runs runs; MB/s"
echo
printf '  %-28s %8s %8s %12s\n' "file" "tickdec" "awk NR" "tickdec/awk"
for file in "$realistic" "$quotes" "$prose" "$shuffled"; do
  set -- $(compare "$file" \
    "env TICKDEC_THREADS=1 taskset -c $cpu $tickdec" \
    "taskset -c $cpu $awk_nr")
  printf '  %-28s %8s %8s %12s\n' "$(basename "$file")" \
    "$(rate "$file" "$1")" "$(rate "$file" "$2")" "$(ratio "$2" "$1")x"
done
echo "  (aims: 0.8x realistic, 0.9x quotation lines, 1.0x prose)"
echo
echo "Records against the text, one thread pinned to CPU $cpu; medians of $runs runs; MB/s"
echo
printf '  %-28s %8s %8s %8s %10s %10s\n' "file" "text" "--csv" "--jsonl" "csv/text" "jsonl/text"
for file in "$realistic" "$quotes"; do
  set -- $(compare "$file" \
    "env TICKDEC_THREADS=1 taskset -c $cpu $tickdec" \
    "env TICKDEC_THREADS=1 taskset -c $cpu $tickdec --csv" \
    "env TICKDEC_THREADS=1 taskset -c $cpu $tickdec --jsonl")
  printf '  %-28s %8s %8s %8s %10s %10s\n' "$(basename "$file")" \
    "$(rate "$file" "$1")" "$(rate "$file" "$2")" "$(rate "$file" "$3")" \
    "$(ratio "$1" "$2")x" "$(ratio "$1" "$3")x"
done
echo "  (aim: 0.5x)"
echo
echo "Threads on the realistic listing, $cpus CPUs usable; medians of $runs runs; MB/s"
echo
set -- $(compare "$realistic" \
  "env TICKDEC_THREADS=1 $tickdec" \
  "env TICKDEC_THREADS=4 $tickdec" \
  "$tickdec" \
  "$awk_nr")
single=$1 four=$2 default=$3 awk_time=$4
printf '  %-36s %8s\n' "tickdec, TICKDEC_THREADS=1" "$(rate "$realistic" "$single")"
printf '  %-36s %8s   %sx one thread (aim 3x)\n' "tickdec, TICKDEC_THREADS=4" \
  "$(rate "$realistic" "$four")" "$(ratio "$single" "$four")"
printf '  %-36s %8s   %sx awk NR (aim 1.5x)\n' "tickdec, threads by default" \
  "$(rate "$realistic" "$default")" "$(ratio "$awk_time" "$default")"
printf '  %-36s %8s\n' "awk 'END{print NR}'" "$(rate "$realistic" "$awk_time")"
echo
echo "tickdec peak memory, MB (aims: under 5 on one thread, under 16 on threads):"
echo "  one thread: realistic $(peak_memory "$realistic" TICKDEC_THREADS=1)," \
  "quotation lines $(peak_memory "$quotes" TICKDEC_THREADS=1)"
echo "  threads by default: realistic $(peak_memory "$realistic")," \
  "quotation lines $(peak_memory "$quotes")," \
  "shortest quotations $(peak_memory "$widening")"
echo "  64 threads (bound 93): shortest quotations" \
  "$(peak_memory "$widening" TICKDEC_THREADS=64)"

# More threads than CPUs: on four of the usable CPUs, eight threads against
# four, and four against one, in the same run.
four_cpus=$(taskset -cp $$ | sed 's/.*: //' | tr ',' '\n' |
  awk -F- '{ last = NF > 1 ? $2 : $1; for (c = $1; c <= last; c++) print c }' |
  head -4 | paste -sd, -)
if [ "$(echo "$four_cpus" | tr ',' '\n' | wc -l)" -eq 4 ]; then
  echo
  echo "Threads on 4 CPUs ($four_cpus), realistic listing; medians of $runs runs; MB/s"
  echo
  set -- $(compare "$realistic" \
    "env TICKDEC_THREADS=1 taskset -c $four_cpus $tickdec" \
    "env TICKDEC_THREADS=4 taskset -c $four_cpus $tickdec" \
    "env TICKDEC_THREADS=8 taskset -c $four_cpus $tickdec")
  printf '  %-36s %8s\n' "tickdec, TICKDEC_THREADS=1" "$(rate "$realistic" "$1")"
  printf '  %-36s %8s   %sx one thread (aim 3.3x)\n' "tickdec, TICKDEC_THREADS=4" \
    "$(rate "$realistic" "$2")" "$(ratio "$1" "$2")"
  printf '  %-36s %8s   %sx the time of 4 threads (aim at most 1.10x)\n' \
    "tickdec, TICKDEC_THREADS=8" "$(rate "$realistic" "$3")" "$(ratio "$3" "$2")"

  # The same CPUs shared with four busy loops of another program: threads
  # should lose no more than their share of the CPUs.
  echo
  echo "Threads on the same 4 CPUs beside 4 busy loops; medians of $runs runs; MB/s"
  echo
  loops=""
  trap 'kill $loops 2>/dev/null' EXIT
  for i in 1 2 3 4; do
    taskset -c "$four_cpus" sh -c 'while :; do :; done' &
    loops="$loops $!"
  done
  set -- $(compare "$realistic" \
    "env TICKDEC_THREADS=1 taskset -c $four_cpus $tickdec" \
    "env TICKDEC_THREADS=4 taskset -c $four_cpus $tickdec" \
    "env TICKDEC_THREADS=8 taskset -c $four_cpus $tickdec")
  kill $loops
  trap - EXIT
  printf '  %-36s %8s\n' "tickdec, TICKDEC_THREADS=1" "$(rate "$realistic" "$1")"
  printf '  %-36s %8s   %sx one thread\n' "tickdec, TICKDEC_THREADS=4" \
    "$(rate "$realistic" "$2")" "$(ratio "$1" "$2")"
  printf '  %-36s %8s   %sx the time of 4 threads\n' \
    "tickdec, TICKDEC_THREADS=8" "$(rate "$realistic" "$3")" "$(ratio "$3" "$2")"
fi
rm -f "$cache"/times.*
