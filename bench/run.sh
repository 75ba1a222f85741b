#!/usr/bin/env bash
# Generates the benchmark databases (once) and prints the measured table:
# the views, start-up and memory of the real program, and the export.
#   bench/run.sh [tiny household large huge]      (after a build in ./build)
# Variants: "index" as tallymor-newdb makes a database, "no-index" without
# the sheet index and foreign keys, "other" as a database made by other
# means (SUMMA single precision, GOD as text, no index, no id triggers on
# YEARS and NAMEMONTH).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BIN="${TALLYMOR_BUILD_DIR:-$ROOT/build}/bench"
DATA="${TALLYMOR_BENCH_DATA:-$ROOT/build/bench-data}"
mkdir -p "$DATA"
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(tiny household large huge)
export QT_QPA_PLATFORM=offscreen
header=1
for size in "${sizes[@]}"; do
  for variant in index no-index other; do
    db="$DATA/$size-$variant.fdb"
    if [ ! -e "$db" ]; then
      flag=()
      [ "$variant" = no-index ] && flag=(--no-index)
      [ "$variant" = other ] && flag=(--other-schema)
      "$BIN/tallymor-gendb" "${flag[@]}" "$size" "$db" >&2
    fi
    runs=5
    [ "$size" = huge ] && runs=3
    out=$("$BIN/tallymor-bench" --db "$db" --label "$size/$variant" --runs "$runs" 2>/dev/null)
    if [ $header -eq 1 ]; then echo "$out"; header=0; else echo "$out" | tail -n +3; fi
    "$BIN/tallymor-bench" --db "$db" --label "$size/$variant" --startup 2>/dev/null
    # Dates decoded with the zone left to the C library, and with it named.
    csv="$DATA/$size-$variant.csv"
    env -u TZ "$BIN/tallymor-bench" --db "$db" --label "$size/$variant" --runs "$runs" --export "$csv" 2>/dev/null
    TZ=UTC "$BIN/tallymor-bench" --db "$db" --label "$size/$variant" --runs "$runs" --export "$csv" 2>/dev/null
    rm -f "$csv"
  done
done
