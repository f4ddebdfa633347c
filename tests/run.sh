#!/bin/bash
# run.sh PROGRAM
#
# Runs a GoogleTest program as one shard for each core. A shard that fails is shown in full.
set -uo pipefail
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

export GTEST_TOTAL_SHARDS=$(nproc)
export LSAN_OPTIONS=suppressions=tests/unicorn-leaks.txt:print_suppressions=0
shards=()
for ((i = 0; i < GTEST_TOTAL_SHARDS; i++)); do
    GTEST_SHARD_INDEX=$i "$1" &> "$logs/$i" &
    shards+=($!)
done

status=0
for i in "${!shards[@]}"; do
    if wait "${shards[i]}"; then
        grep '^\[ *OK \]' "$logs/$i"
    else
        cat "$logs/$i"
        status=1
    fi
done

started=$(cat "$logs"/* | grep -c '^\[ RUN  *\]')
passed=$(cat "$logs"/* | grep -c '^\[ *OK \]')
echo "$passed passed, $((started - passed)) failed"
((status == 0 && passed > 0))
