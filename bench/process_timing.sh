# Sourced by the start-up benchmarks: timing whole processes. Needs $scratch.

# Runs one program; appends "nanoseconds kilobytes" (wall time, peak memory) to the file $1.
measure() {
  local out=$1
  shift
  local begin end
  begin=$(date +%s%N)
  /usr/bin/time -f %M -o "$scratch/rss" "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo "$((end - begin)) $(tail -n 1 "$scratch/rss")" >>"$out"
}

# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
