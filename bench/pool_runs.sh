#!/usr/bin/env bash
# Times join matching rows against DuckDB's JOIN on the same generated data, best of two runs each in
# the same run of this script, every result fsynced, and prints the seconds, peak memory and the ratio
# ours / peer. A second ops_bench (BASE_BENCH, e.g. one built before a change) is timed beside it.
#
# Environment:
#   ROWS        rows of the generated table (default 2000000; 11000000 is about 1 GB)
#   KEY_ROWS    rows of the join's key file (default ROWS / 5 + 1, ids drawn from 1..2 x ROWS)
#   THREADS     threads of both (default: every core)
#   OPS_BENCH   the ops_bench binary (default build/test/bin/ops_bench; the generators are taken from
#               its folder)
#   BASE_BENCH  another ops_bench to time beside it (optional)
#   DUCK_DIR    a folder holding node_modules/@duckdb/node-api (required: npm install @duckdb/node-api)
#   DATA        where the data and the results go (default /tmp/pool_runs); the results are removed
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rows=${ROWS:-2000000}
key_rows=${KEY_ROWS:-$((rows / 5 + 1))}
threads=${THREADS:-$(nproc)}
ops_bench=$(realpath "${OPS_BENCH:-$here/../build/test/bin/ops_bench}")
base_bench=${BASE_BENCH:-}
duck_dir=${DUCK_DIR:?set DUCK_DIR to a folder holding node_modules/@duckdb/node-api}
data=${DATA:-/tmp/pool_runs}
bin=$(dirname "$ops_bench")
mkdir -p "$data"
table="$data/table_$rows.csv"
keys="$data/keys_$key_rows.csv"
[ -s "$table" ] || "$bin/gen_ops_table" "$table" "$rows" >/dev/null
[ -s "$keys" ] || "$bin/gen_join_keys" "$keys" "$key_rows" $((rows * 2)) >/dev/null
trap 'rm -f "$data"/out_*.csv "$data/time.txt"' EXIT

cat >"$duck_dir/pool_runs.mjs" <<'EOF'
import { DuckDBInstance } from '@duckdb/node-api';
import fs from 'node:fs';
const [threads, sql, result] = process.argv.slice(2);
const instance = await DuckDBInstance.create(':memory:', { threads });
const connection = await instance.connect();
const start = process.hrtime.bigint();
await connection.runAndReadAll(sql);
const fd = fs.openSync(result, 'r');
fs.fsyncSync(fd);
fs.closeSync(fd);
console.log(`seconds: ${(Number(process.hrtime.bigint() - start) / 1e9).toFixed(3)}`);
EOF

value() { sed -n "s/^$1: //p" <<<"$2" | head -1; }
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a + 0 < b + 0) ? a : b }'; }

# ours BENCH: best of two seconds and the peak resident MB; the results compared with the first one's.
ours() {
    local text s1 s2
    text=$("$1" --threads "$threads" join_rows "$table" "$data/out_ours.csv" other="$keys" columns=1 other_columns=1 \
        header=1 other_header=1)
    s1=$(value seconds "$text")
    text=$("$1" --threads "$threads" join_rows "$table" "$data/out_ours.csv" other="$keys" columns=1 other_columns=1 \
        header=1 other_header=1)
    s2=$(value seconds "$text")
    echo "$(best "$s1" "$s2") $(value peak_rss_mb "$text")"
}

read_csv() { echo "read_csv('$1', header=true, delim=',', quote='\"', escape='\"', all_varchar=true)"; }
peer() {
    local sql s1 s2
    sql="COPY (SELECT * FROM $(read_csv "$table") a JOIN $(read_csv "$keys") b USING (id)) TO '$data/out_peer.csv' (HEADER)"
    s1=$(cd "$duck_dir" && /usr/bin/time -f '%M' -o "$data/time.txt" node pool_runs.mjs "$threads" "$sql" \
        "$data/out_peer.csv" | sed -n 's/^seconds: //p')
    s2=$(cd "$duck_dir" && /usr/bin/time -f '%M' -o "$data/time.txt" node pool_runs.mjs "$threads" "$sql" \
        "$data/out_peer.csv" | sed -n 's/^seconds: //p')
    echo "$(best "$s1" "$s2") $(awk '{printf "%.1f", $1 / 1024}' "$data/time.txt")"
}

cat "$table" "$keys" >/dev/null  # warm cache
read -r o_sec o_mb <<<"$(ours "$ops_bench")"
if [ -n "$base_bench" ]; then
    cp "$data/out_ours.csv" "$data/out_new.csv"
    read -r b_sec b_mb <<<"$(ours "$base_bench")"
    cmp -s "$data/out_ours.csv" "$data/out_new.csv" && same=identical || same=DIFFERENT
fi
read -r p_sec p_mb <<<"$(peer)"
echo "join_rows: $rows rows, $key_rows key rows, $threads threads; load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "ours: ${o_sec} s ${o_mb} MB; DuckDB JOIN USING: ${p_sec} s ${p_mb} MB;" \
    "ratio $(awk -v a="$o_sec" -v b="$p_sec" 'BEGIN { printf "%.2f", a / b }')"
if [ -n "$base_bench" ]; then
    echo "base: ${b_sec} s ${b_mb} MB; ratio $(awk -v a="$b_sec" -v b="$p_sec" 'BEGIN { printf "%.2f", a / b }');" \
        "results $same"
fi
