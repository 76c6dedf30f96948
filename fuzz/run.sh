#!/usr/bin/env bash
# Runs each fuzz target for a bounded time and keeps what it finds.
#
#   fuzz/run.sh <fuzz build folder> [seconds per target, 60] [target ...]
#
# A target starts from its saved corpus (fuzz/corpus/<target>/) and from the working corpus
# that earlier runs grew in the build folder, so that each run goes on where the last one
# stopped. An input that crashes, leaks, runs out of time or breaks an invariant is saved in
# fuzz/crashes/<target>/ and copied into fuzz/corpus/<target>/, where `make test` replays it:
# it stays a failing test case until the fault is fixed. Exits non-zero when a target found
# something. With FUZZ_MERGE=1, the inputs of the working corpus that reach code the saved
# corpus does not are added to fuzz/corpus/<target>/ afterwards.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: fuzz/run.sh <fuzz build folder> [seconds] [target ...]}
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
targets=("$@")
((${#targets[@]})) || targets=(exchange form content_type)

found=()
for target in "${targets[@]}"; do
    binary=$build/fuzz/fuzz_$target
    work=$build/fuzz-corpus/$target
    crashes=$here/crashes/$target
    log=$build/fuzz-$target.log
    mkdir -p "$work" "$crashes"
    before=$(ls "$crashes")

    echo "== $target: ${seconds} s, log in $log"
    "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
        -dict="$here/receiver/http.dict" -artifact_prefix="$crashes/" "$work" "$here/corpus/$target" >"$log" 2>&1
    status=$?

    # The last line of progress: coverage (cov), features (ft), corpus size, executions.
    grep -E '^#[0-9]+' "$log" | tail -n 1
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log"

    new=$(comm -13 <(echo "$before") <(ls "$crashes"))
    for file in $new; do
        cp "$crashes/$file" "$here/corpus/$target/$file"
        echo "   found: fuzz/corpus/$target/$file"
    done
    if [[ ${FUZZ_MERGE:-0} == 1 && $status -eq 0 ]]; then
        count=$(ls "$here/corpus/$target" | wc -l)
        "$binary" -merge=1 "$here/corpus/$target" "$work" >>"$log" 2>&1
        echo "   saved corpus: $count inputs, now $(ls "$here/corpus/$target" | wc -l)"
    fi
    if [[ $status -ne 0 || -n "$new" ]]; then
        found+=("$target")
        grep -m 5 -E 'invariant broken|ERROR: |runtime error|SUMMARY' "$log"
    fi
done

if ((${#found[@]})); then
    echo "Findings in: ${found[*]}"
    exit 1
fi
echo "No findings."
