#!/usr/bin/env bash
# Runs each whole-file operation of ops_bench beside a peer program on the same data (warm cache) and
# prints one table: seconds and peak memory of both, and the ratio ours / peer.
#
# Usage: bench/peers.sh [--rows N] [--source FILE] [--ops LIST] [--ops-bench PATH] [--threads N]
#                       [--data DIR] [--duckdb DIR] [--runs N] [--keep]
#   --rows N         rows of the generated table (default 11000000, about 1 GB; PEERS_ROWS); the
#                    de-duplication table is generated to match
#   --size BYTES[M|G] the generated table's size instead of its rows (about 87 bytes a row)
#   --source FILE    run on this table in place of a generated one; it must have gen_ops_table's columns
#                    (id,name,city,amount,date,note, a header row); it is never deleted
#   --ops LIST       comma-separated, from: sort1 sort3 split_values copy join_files dedup dedup_key extract
#                    every_nth convert shuffle random split join_rows extract_using extract_using_ids
#                    date_filter copy_cols copy_cols_duck random_100k save_qualifier (default: all, PEERS_OPS)
#   --ops-bench PATH the ops_bench binary (default build/test/bin/ops_bench); the generators are taken
#                    from its folder
#   --threads N      DuckDB's threads (default: every core); ours runs as ops_bench runs it
#   --data DIR       where the data and the results go (default /tmp/peers_data); emptied at the end
#   --duckdb DIR     a folder holding node_modules/@duckdb/node-api; by default the npm package is
#                    installed into a temporary folder, removed at the end
#   --runs N         runs of each row, the fastest kept for ours and for the peer alike (default 2,
#                    PEERS_RUNS)
#   --keep           keep the generated data
#
# Sizes of the other inputs, from the environment: PEERS_JOIN_KEYS rows of join_rows' key file (default
# 2000000, ids drawn from twice the table's rows); PEERS_USING_KEYS cities in extract_using's key file
# (default 205, of the table's 300); PEERS_USING_IDS ids in extract_using_ids' key file (default 2000000,
# drawn from the table's ids, so some repeat); PEERS_SAVE_MB the size of save_qualifier's file (default 100).
#
# The rows of the speed table:
#   extract_using   Extract Rows Based on Another File: the rows whose city is among the key file's, vs
#                   DuckDB IN (SELECT ...)
#   extract_using_ids  the same on the table's own key column: the rows whose id is among a large key
#                   file's (PEERS_USING_IDS ids), vs DuckDB IN (SELECT ...)
#   date_filter     extract with $5 d>= 2001-06-15 and $4 < 50000 (date and amount), vs DuckDB WHERE on a
#                   DATE cast
#   copy_cols       Copy to File of columns 2-4, vs cut -d, -f2-4 + sync; copy_cols_duck the same vs DuckDB
#   random_100k     100,000 random rows, vs DuckDB USING SAMPLE (memory is the point of random and this row)
#   save_qualifier  Save after one edit that needs a qualifier the file lacks (a quote-free table of five
#                   columns, opened under a rule without one), vs the same Save of an edit that needs none;
#                   both are ours (edit_bench), the peer columns hold the second
#
# Peers: DuckDB (COPY (SELECT ... FROM read_csv(...)) TO ..., every cell read as text so that its result
# holds the source's text as ours does), cp, cat, shuf and split. Every peer's result is fsynced, as ours
# is. The line-based tools break rows with quoted line breaks: they are speed bounds, not references.
#
# Columns: "ours s" is the run as ops_bench times it (the open and the index scan not counted);
# "ours wall s" is the whole ops_bench process, open and scan included. "peer s" is the query and the
# fsync of its results for DuckDB (the start of node not counted), the command and its sync for the
# others. Memory is the peak resident size of each process (DuckDB's includes node's, about 50 MB).
# "rows ours" counts the header row where ops_bench does; "rows peer" is what DuckDB reports written.
# A quick run: PEERS_ROWS=200000 PEERS_JOIN_KEYS=40000 PEERS_SAVE_MB=10 bench/peers.sh --runs 1
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rows=${PEERS_ROWS:-11000000}
source_file=""
ops=${PEERS_OPS:-"sort1,sort3,split_values,copy,join_files,dedup,dedup_key,extract,every_nth,shuffle,convert,split,join_rows,extract_using,extract_using_ids,date_filter,copy_cols,copy_cols_duck,random,random_100k,save_qualifier"}
runs=${PEERS_RUNS:-2}
join_keys=${PEERS_JOIN_KEYS:-2000000}
using_keys=${PEERS_USING_KEYS:-205}
using_ids=${PEERS_USING_IDS:-2000000}
save_mb=${PEERS_SAVE_MB:-100}
ops_bench="$here/../build/test/bin/ops_bench"
threads=$(nproc)
data=/tmp/peers_data
duck_dir=""
keep=0

usage() {
    sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d' | sed 's/^# \{0,1\}//' >&2
    exit 2
}

while [ $# -gt 0 ]; do
    case "$1" in
    --rows) rows=${2:?}; shift 2 ;;
    --size)
        case "${2:?}" in
        *G) rows=$((${2%G} * 1073741824 / 87)) ;;
        *M) rows=$((${2%M} * 1048576 / 87)) ;;
        *) rows=$(($2 / 87)) ;;
        esac
        shift 2 ;;
    --source) source_file=$(realpath "${2:?}"); shift 2 ;;
    --ops) ops=${2:?}; shift 2 ;;
    --ops-bench) ops_bench=${2:?}; shift 2 ;;
    --threads) threads=${2:?}; shift 2 ;;
    --data) data=${2:?}; shift 2 ;;
    --duckdb) duck_dir=$(realpath "${2:?}"); shift 2 ;;
    --runs) runs=${2:?}; shift 2 ;;
    --keep) keep=1; shift ;;
    *) usage ;;
    esac
done

ops_bench=$(realpath "$ops_bench")
bin=$(dirname "$ops_bench")
for tool in "$ops_bench" "$bin/gen_ops_table" "$bin/gen_dedup_table" "$bin/gen_join_keys" "$bin/edit_bench"; do
    [ -x "$tool" ] || { echo "missing $tool (build the ops_bench, edit_bench and gen_* targets)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed for the peak memory" >&2; exit 1; }
command -v node >/dev/null || { echo "node is needed to run DuckDB" >&2; exit 1; }
case "$data$source_file" in *"'"*) echo "paths with a single quote are not supported" >&2; exit 1 ;; esac

mkdir -p "$data"
data=$(realpath "$data")
out="$data/out"
own_duck=0
cleanup() {
    rm -rf "$out" "$data/time.txt" "$data/err.txt" "$data/duck_tmp" "$data/edit_bench_context"
    if [ "$keep" = 0 ]; then
        rm -f "$data/table.csv" "$data/dedup.csv" "$data/keys.csv" "$data/using_keys.csv" "$data/using_ids.csv" \
            "$data/save.csv"
        rmdir "$data" 2>/dev/null || true
    fi
    if [ "$own_duck" = 1 ]; then
        rm -rf "$duck_dir"
    fi
}
trap cleanup EXIT

# DuckDB from its npm package: a ready binary, nothing compiled.
if [ -z "$duck_dir" ]; then
    duck_dir=$(mktemp -d /tmp/peers_duckdb.XXXXXX)
    own_duck=1
    echo "installing @duckdb/node-api into $duck_dir" >&2
    (cd "$duck_dir" && npm install --silent --no-audit --no-fund @duckdb/node-api >&2)
fi
# Runs one SQL text with THREADS threads, then fsyncs every result (files, or folders walked whole);
# prints the seconds of both and the rows the statement reports.
cat >"$duck_dir/peer_run.mjs" <<'EOF'
import { DuckDBInstance } from '@duckdb/node-api';
import fs from 'node:fs';
import path from 'node:path';
const [threads, tempDir, sql, ...results] = process.argv.slice(2);
const instance = await DuckDBInstance.create(':memory:', { threads, temp_directory: tempDir });
const connection = await instance.connect();
function syncPath(p) {
  if (!fs.existsSync(p)) return;
  if (fs.statSync(p).isDirectory()) {
    for (const name of fs.readdirSync(p)) syncPath(path.join(p, name));
  }
  const fd = fs.openSync(p, 'r');
  fs.fsyncSync(fd);
  fs.closeSync(fd);
}
const start = process.hrtime.bigint();
const reader = await connection.runAndReadAll(sql);
for (const p of results) syncPath(p);
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
const rows = reader.getRows();
console.log(`seconds: ${seconds.toFixed(3)}`);
console.log(`rows_out: ${rows.length > 0 ? String(rows[0][0]) : '-'}`);
console.log(`version: ${(await connection.runAndReadAll('select version()')).getRows()[0][0]}`);
EOF

# The data.
if [ -n "$source_file" ]; then
    table=$source_file
    rows=$(($(wc -l <"$table") - 1))
else
    table="$data/table.csv"
    if [ ! -s "$table" ]; then
        echo "generating $table ($rows rows)" >&2
        "$bin/gen_ops_table" "$table" "$rows" >/dev/null
    fi
fi
need() { case ",$ops," in *",$1,"*) return 0 ;; esac; return 1; }
dedup_table="$data/dedup.csv"
if { need dedup || need dedup_key; } && [ ! -s "$dedup_table" ]; then
    echo "generating $dedup_table ($rows rows)" >&2
    "$bin/gen_dedup_table" "$dedup_table" "rows=$rows" >/dev/null
fi
keys="$data/keys.csv"
if need join_rows && [ ! -s "$keys" ]; then
    echo "generating $keys ($join_keys rows)" >&2
    "$bin/gen_join_keys" "$keys" "$join_keys" $((rows * 2)) >/dev/null
fi
# The cities extract_using looks up, one a row under a header.
using_keys_file="$data/using_keys.csv"
if need extract_using; then
    awk -v n="$using_keys" 'BEGIN { print "city"; for (i = 0; i < n; ++i) print "city" (i * 7 % 300) }' \
        >"$using_keys_file"
fi
# The ids extract_using_ids looks up, one a row under a header: drawn at random from the table's.
using_ids_file="$data/using_ids.csv"
if need extract_using_ids; then
    awk -v n="$using_ids" -v rows="$rows" \
        'BEGIN { srand(11); print "id"; for (i = 0; i < n; ++i) print int(rand() * rows) + 1 }' >"$using_ids_file"
fi
# save_qualifier's file: five quote-free columns of a generated table, so that its rule has no qualifier.
save_file="$data/save.csv"
if need save_qualifier && [ ! -s "$save_file" ]; then
    echo "generating $save_file ($save_mb MB)" >&2
    "$bin/gen_ops_table" "$data/save_full.csv" $((save_mb * 1048576 / 46)) >/dev/null
    cut -d, -f1-5 "$data/save_full.csv" >"$save_file"
    rm -f "$data/save_full.csv"
fi

read_csv() {
    echo "read_csv('$1', header=true, delim=',', quote='\"', escape='\"', all_varchar=true)"
}
T=$(read_csv "$table")

value() { sed -n "s/^$1: //p" <<<"$2" | head -1; }

# ours NAME ARGS...: sets o_sec, o_mb, o_wall, o_rows.
ours() {
    local text
    if ! text=$(/usr/bin/time -f '%e %M' -o "$data/time.txt" "$ops_bench" "$@" 2>"$data/err.txt"); then
        echo "ops_bench $1 failed: $(cat "$data/err.txt") $text" >&2
        o_sec=-; o_mb=-; o_wall=-; o_rows=-
        return
    fi
    o_sec=$(value seconds "$text")
    o_mb=$(value peak_rss_mb "$text")
    o_wall=$(awk '{print $1}' "$data/time.txt")
    o_rows=$(value rows_out "$text")
    [ -n "$o_rows" ] || o_rows=$(value parts "$text")" parts"
}

# edit_save OPTION...: one edit of save_file, then its Save (edit_bench); prints seconds and peak MB.
edit_save() {
    local text
    if ! text=$("$bin/edit_bench" --file "$save_file" --out "$out/saved.csv" --edit-cells 1 "$@" 2>"$data/err.txt"); then
        echo "edit_bench failed: $(cat "$data/err.txt") $text" >&2
        echo "- -"
        return
    fi
    echo "$(value save_seconds "$text") $(value peak_rss_mb "$text") $(value rows "$text")"
}

# duck SQL RESULT...: sets p_sec, p_mb, p_rows.
duck() {
    local sql=$1 text
    shift
    mkdir -p "$data/duck_tmp"
    if ! text=$(cd "$duck_dir" && /usr/bin/time -f '%e %M' -o "$data/time.txt" \
        node peer_run.mjs "$threads" "$data/duck_tmp" "$sql" "$@" 2>"$data/err.txt"); then
        echo "DuckDB failed: $(cat "$data/err.txt")" >&2
        p_sec=-; p_mb=-; p_rows=-
        return
    fi
    p_sec=$(value seconds "$text")
    p_mb=$(awk '{printf "%.1f", $2 / 1024}' "$data/time.txt")
    p_rows=$(value rows_out "$text")
    duck_version=$(value version "$text")
}

# Fsyncs files, and every file under the folders named.
sync_paths() {
    local p
    for p in "$@"; do
        if [ -d "$p" ]; then
            find "$p" -type f -exec sync {} +
        fi
        sync "$p"
    done
}

# command "SHELL TEXT" RESULT...: runs the text, then syncs the results; sets p_sec, p_mb, p_rows.
command_peer() {
    local text=$1 start end
    shift
    start=$(date +%s.%N)
    if ! /usr/bin/time -f '%e %M' -o "$data/time.txt" bash -c "$text" 2>"$data/err.txt"; then
        echo "peer failed: $text: $(cat "$data/err.txt")" >&2
        p_sec=-; p_mb=-; p_rows=-
        return
    fi
    sync_paths "$@"
    end=$(date +%s.%N)
    p_sec=$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", b - a}')
    p_mb=$(awk '{printf "%.1f", $2 / 1024}' "$data/time.txt")
    p_rows=-
}

fresh() { rm -rf "$out"; mkdir -p "$out"; sync; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b; else print "-" }'; }

lines=()
row() {  # NAME PEER
    lines+=("$(printf '| %-14s | %-26s | %7s | %7s | %5s | %8s | %8s | %5s | %7s | %-10s | %-8s |' \
        "$1" "$2" "$o_sec" "$p_sec" "$(ratio "$o_sec" "$p_sec")" "$o_mb" "$p_mb" "$(ratio "$o_mb" "$p_mb")" \
        "$o_wall" "$o_rows" "$p_rows")")
    echo "${lines[-1]}" >&2
}

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
cat "$table" >/dev/null  # warm cache
duck_version="-"
part_rows=$(((rows + 1 + 9) / 10))

# run_op NAME: one run of the row NAME, ours and its peer; sets peer_name.
run_op() {
    local op=$1
    case "$op" in
    sort1)
        ours sort "$table" "$out/ours.csv" key1=2:text:asc header=1
        duck "COPY (SELECT * FROM $T ORDER BY name) TO '$out/peer.csv' (HEADER)" "$out/peer.csv"
        peer_name="DuckDB ORDER BY" ;;
    sort3)
        ours sort "$table" "$out/ours.csv" key1=2:text:asc key2=4:number:desc key3=6:text:asc header=1
        duck "COPY (SELECT * FROM $T ORDER BY name, CAST(amount AS DOUBLE) DESC, note) TO '$out/peer.csv' (HEADER)" \
            "$out/peer.csv"
        peer_name="DuckDB ORDER BY" ;;
    split_values)
        mkdir -p "$out/ours"
        ours split_values "$table" "$out/ours/part_%VAL.csv" column=3 header=1
        duck "COPY (SELECT * FROM $T) TO '$out/peer' (FORMAT csv, HEADER, PARTITION_BY (city), WRITE_PARTITION_COLUMNS true)" \
            "$out/peer"
        peer_name="DuckDB PARTITION_BY" ;;
    copy)
        ours copy "$table" "$out/ours.csv"
        command_peer "cp '$table' '$out/peer.csv'" "$out/peer.csv"
        peer_name="cp + sync" ;;
    join_files)
        ours join_files "$table" "$out/ours.csv" more="$table" direction=vertical
        command_peer "cat '$table' '$table' >'$out/peer.csv'" "$out/peer.csv"
        peer_name="cat + sync" ;;
    dedup)
        ours dedup "$dedup_table" "$out/ours.csv" 'columns=*'
        duck "COPY (SELECT DISTINCT * FROM $(read_csv "$dedup_table")) TO '$out/peer.csv' (HEADER)" "$out/peer.csv"
        peer_name="DuckDB SELECT DISTINCT" ;;
    dedup_key)
        ours dedup "$dedup_table" "$out/ours.csv" columns=2
        duck "COPY (SELECT DISTINCT ON (key) * FROM $(read_csv "$dedup_table")) TO '$out/peer.csv' (HEADER)" \
            "$out/peer.csv"
        peer_name="DuckDB DISTINCT ON" ;;
    extract)
        # shellcheck disable=SC2016  # the filter's $4 is a column of the filter language
        ours extract "$table" "$out/ours.csv" columns=2-4 'filter=$4 < 10000' header=1
        duck "COPY (SELECT name, city, amount FROM $T WHERE CAST(amount AS DOUBLE) < 10000) TO '$out/peer.csv' (HEADER)" \
            "$out/peer.csv"
        peer_name="DuckDB WHERE" ;;
    every_nth)
        ours every_nth "$table" "$out/ours.csv" n=10 header=1
        duck "COPY (SELECT * FROM $T QUALIFY row_number() OVER () % 10 = 0) TO '$out/peer.csv' (HEADER)" "$out/peer.csv"
        peer_name="DuckDB row_number()" ;;
    convert)
        ours convert "$table" "$out/ours.csv" separator=tab
        duck "COPY (SELECT * FROM $T) TO '$out/peer.csv' (HEADER, DELIMITER '\t')" "$out/peer.csv"
        peer_name="DuckDB DELIMITER tab" ;;
    shuffle)
        ours shuffle "$table" "$out/ours.csv" header=1 seed=1
        command_peer "shuf '$table' >'$out/peer.csv'" "$out/peer.csv"
        peer_name="shuf + sync" ;;
    random | random_100k)
        local n=1000
        [ "$op" = random ] || n=100000
        ours random "$table" "$out/ours.csv" n=$n header=1 seed=1
        duck "COPY (SELECT * FROM $T USING SAMPLE reservoir($n ROWS)) TO '$out/peer.csv' (HEADER)" "$out/peer.csv"
        peer_name="DuckDB SAMPLE $n" ;;
    split)
        mkdir -p "$out/ours" "$out/peer"
        ours split "$table" "$out/ours/part_%PN.csv" size=$part_rows
        command_peer "split -l $part_rows '$table' '$out/peer/part_'" "$out/peer"
        peer_name="split -l + sync" ;;
    join_rows)
        ours join_rows "$table" "$out/ours.csv" other="$keys" columns=1 other_columns=1 header=1 other_header=1
        duck "COPY (SELECT * FROM $T a JOIN $(read_csv "$keys") b ON a.id = b.id) TO '$out/peer.csv' (HEADER)" \
            "$out/peer.csv"
        peer_name="DuckDB JOIN" ;;
    extract_using)
        ours extract_using "$table" "$out/ours.csv" other="$using_keys_file" columns=3 other_columns=1 header=1
        duck "COPY (SELECT * FROM $T WHERE city IN (SELECT city FROM $(read_csv "$using_keys_file"))) TO '$out/peer.csv' (HEADER)" \
            "$out/peer.csv"
        peer_name="DuckDB IN (SELECT ...)" ;;
    extract_using_ids)
        ours extract_using "$table" "$out/ours.csv" other="$using_ids_file" columns=1 other_columns=1 header=1
        duck "COPY (SELECT * FROM $T WHERE id IN (SELECT id FROM $(read_csv "$using_ids_file"))) TO '$out/peer.csv' (HEADER)" \
            "$out/peer.csv"
        peer_name="DuckDB IN (SELECT ...)" ;;
    date_filter)
        # shellcheck disable=SC2016  # $5 and $4 are columns of the filter language
        ours extract "$table" "$out/ours.csv" 'filter=$5 d>= 2001-06-15 and $4 < 50000' header=1
        duck "COPY (SELECT * FROM $T WHERE CAST(date AS DATE) >= DATE '2001-06-15' AND CAST(amount AS DOUBLE) < 50000) TO '$out/peer.csv' (HEADER)" \
            "$out/peer.csv"
        peer_name="DuckDB WHERE DATE cast" ;;
    copy_cols)
        ours copy "$table" "$out/ours.csv" columns=2..4
        command_peer "cut -d, -f2-4 '$table' >'$out/peer.csv'" "$out/peer.csv"
        peer_name="cut -f2-4 + sync" ;;
    copy_cols_duck)
        ours copy "$table" "$out/ours.csv" columns=2..4
        duck "COPY (SELECT name, city, amount FROM $T) TO '$out/peer.csv' (HEADER)" "$out/peer.csv"
        peer_name="DuckDB columns 2-4" ;;
    save_qualifier)
        read -r o_sec o_mb o_rows <<<"$(edit_save)"
        o_wall=-
        read -r p_sec p_mb p_rows <<<"$(edit_save --plain-edits)"
        peer_name="Save, edit needing none" ;;
    *)
        echo "unknown operation $op" >&2
        exit 2 ;;
    esac
}

# Keeps the fastest of the runs of a row, ours and the peer's each with their own figures.
b_o_sec=; b_p_sec=
keep_best() {
    if [ -z "$b_o_sec" ] || awk -v a="$o_sec" -v b="$b_o_sec" 'BEGIN { exit !(a + 0 > 0 && a + 0 < b + 0) }'; then
        b_o_sec=$o_sec; b_o_mb=$o_mb; b_o_wall=$o_wall; b_o_rows=$o_rows
    fi
    if [ -z "$b_p_sec" ] || awk -v a="$p_sec" -v b="$b_p_sec" 'BEGIN { exit !(a + 0 > 0 && a + 0 < b + 0) }'; then
        b_p_sec=$p_sec; b_p_mb=$p_mb; b_p_rows=$p_rows
    fi
}

IFS=',' read -r -a op_list <<<"$ops"
for op in "${op_list[@]}"; do
    b_o_sec=; b_p_sec=
    for ((run = 1; run <= runs; ++run)); do
        fresh
        run_op "$op"
        keep_best
    done
    o_sec=$b_o_sec; o_mb=$b_o_mb; o_wall=$b_o_wall; o_rows=$b_o_rows
    p_sec=$b_p_sec; p_mb=$b_p_mb; p_rows=$b_p_rows
    row "$op" "$peer_name"
done
rm -rf "$out"
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

echo
echo "$(basename "$table"): $(stat -c %s "$table") bytes, $rows rows and a header; $(nproc) cores;" \
    "DuckDB $duck_version on $threads threads; the fastest of $runs runs of each row"
echo "load average (1, 5, 15 min): $load_start at the start, $load_end at the end"
echo
echo "| run            | peer                       | ours s  | peer s  | ratio | ours MB  | peer MB  | ratio | ours wall s | rows ours  | rows peer |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
for line in "${lines[@]}"; do
    echo "$line"
done
