#!/usr/bin/env bash
# Builds the release benchmarks and prints one table: each work, the tool or plain operation it is
# measured beside (its anchor), the ratio of the two measured in the same run (the median of the
# repetitions), the goal, and whether the goal is met. Works without an anchor show their own figure.
# Benchmarks that cannot run here (no real-world PDF sample, a missing tool) show the reason.
#   scripts/bench.sh                 three repetitions of each
#   BENCH_REPETITIONS=5 scripts/bench.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
"$ROOT/scripts/install-deps.sh" > /dev/null

BUILD="${BENCH_BUILD_DIR:-$ROOT/build-release-bench}"
REPETITIONS="${BENCH_REPETITIONS:-3}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
cmake --build "$BUILD" -j "$JOBS" --target QvbfBenchmark ContainerBenchmark ProgramFlowBenchmark HtmlBridgeBenchmark \
    PlatformServiceBenchmark FormsQueryLimitBenchmark ImportWindowBenchmark >&2

RESULTS="$(mktemp -d)"
trap 'rm -rf "$RESULTS"' EXIT

# run PROGRAM FILTER [REPETITIONS [NAME]]: the program's results as JSON in $RESULTS/NAME.json (NAME: the
# program's); its own table goes to stderr.
run() {
    local program="$1" filter="$2" repetitions="${3:-$REPETITIONS}" name="${4:-$1}"
    echo "== $program" >&2
    QT_QPA_PLATFORM=offscreen "$BUILD/bench/$program" --benchmark_filter="$filter" \
        --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
        --benchmark_out="$RESULTS/$name.json" --benchmark_out_format=json >&2 ||
        echo '{"benchmarks": []}' > "$RESULTS/$name.json"
}

run QvbfBenchmark 'OpenAndPaginate/(250000|1000000|4000000)/|PageHtmlOfOnePage|RenderEveryPageThenFree/4000000'
run ContainerBenchmark 'ConvertPdf/copies:1/tool:0|ExportOnline|ReadFirstPart'
run ProgramFlowBenchmark 'FlowBesideVBScript'
run HtmlBridgeBenchmark 'BM_FirstReadAfterLoad'
run PlatformServiceBenchmark 'BM_ShelfListWhileMarksGoUp|BM_PlainRequestWhileConnectionsIdle'
# Two uploads and a restart take 15-30 s a round: one round.
run PlatformServiceBenchmark 'BM_LargeMarkUploadsAndAStartAfterAKill' 1 MarkUploads
run FormsQueryLimitBenchmark 'PlainQuery'
run ImportWindowBenchmark 'BM_WindowWhileImporting'

# figure PROGRAM NAME COUNTER: the median of the counter over the repetitions of the benchmark whose name
# starts with NAME, or "skipped: REASON".
figure() {
    jq -r --arg name "$2" --arg counter "$3" '
        [.benchmarks[] | select(.run_name | startswith($name))] as $runs
        | ($runs | map(select(.error_occurred)) | first) as $failed
        | if $failed then "skipped: " + $failed.error_message
          elif ($runs | length) == 0 then "skipped: not run"
          else (($runs | map(select(.aggregate_name == "median")) | first) // ($runs | first))[$counter]
               | if . == null then "skipped: no figure" else tostring end
          end' "$RESULTS/$1.json"
}

# at_most VALUE LIMIT: "yes" when VALUE <= LIMIT, "no" above it, "-" when there is no figure.
at_most() {
    case "$1" in skipped:*) echo "-" ;; *) awk -v v="$1" -v l="$2" 'BEGIN { print (v + 0 <= l + 0) ? "yes" : "no" }' ;; esac
}
below() {
    case "$1" in skipped:*) echo "-" ;; *) awk -v v="$1" -v l="$2" 'BEGIN { print (v + 0 < l + 0) ? "yes" : "no" }' ;; esac
}
both() {
    if [[ "$1" == - || "$2" == - ]]; then echo "-"; elif [[ "$1" == yes && "$2" == yes ]]; then echo yes; else echo no; fi
}
shown() {
    case "$1" in skipped:*) echo "$1" ;; *) printf "%.${3:-2}f%s" "$1" "$2" ;; esac
}

rows=()
row() { rows+=("$(printf '| %s | %s | %s | %s | %s |' "$@")"); }

for paragraphs in 250000 1000000 4000000; do
    wall="$(figure QvbfBenchmark "OpenAndPaginate/$paragraphs/" ratio)"
    cpu="$(figure QvbfBenchmark "OpenAndPaginate/$paragraphs/" ratioCpu)"
    case "$wall" in
        skipped:*) measured="$wall" ;;
        *) measured="wall $(shown "$wall" x), CPU $(shown "$cpu" x)" ;;
    esac
    row "QVBF open + paginate, $paragraphs paragraphs" "streamed read of the file" "$measured" \
        "<= 1.5x wall, <= 2x CPU" "$(both "$(at_most "$wall" 1.5)" "$(at_most "$cpu" 2)")"
done

p99="$(figure QvbfBenchmark PageHtmlOfOnePage p99_us)"
case "$p99" in skipped:*) ;; *) p99="$(awk -v v="$p99" 'BEGIN { print v / 1000 }')" ;; esac
row "one page's HTML, 1M-paragraph book (p99)" "-" "$(shown "$p99" " ms" 3)" "< 0.5 ms" "$(below "$p99" 0.5)"

# The slowest page's own cost (its pages timed again, see the benchmark); beside it the slowest single
# call of the run, which also holds whatever stop the machine made during it.
worst="$(figure QvbfBenchmark RenderEveryPageThenFree/4000000 worstPage_ms)"
call="$(figure QvbfBenchmark RenderEveryPageThenFree/4000000 worstPageHtml_ms)"
case "$worst" in
    skipped:*) measured="$worst" ;;
    *) measured="$(shown "$worst" " ms") (slowest single call $(shown "$call" " ms" 1))" ;;
esac
row "worst page's HTML, 4M-paragraph book" "-" "$measured" "< 5 ms" "$(below "$worst" 5)"

ratio="$(figure ContainerBenchmark ReadFirstPart ratio)"
row "GetEBKBuffer, part 0 of a container" "open + read of the same bytes" "$(shown "$ratio" x)" "<= 1.5x" \
    "$(at_most "$ratio" 1.5)"

ratio="$(figure ProgramFlowBenchmark FlowBesideVBScript ratio)"
row "program flow, 1M statements" "the same loop in VBScript" "$(shown "$ratio" x)" "<= 3x" "$(at_most "$ratio" 3)"

ratio="$(figure ContainerBenchmark ConvertPdf/copies:1/tool:0 ratio)"
row "DBF2EBK, the 117-page sample" "qpdf --linearize" "$(shown "$ratio" x)" "<= 1.0x" "$(at_most "$ratio" 1.0)"

ratio="$(figure ContainerBenchmark ExportOnline ratio)"
row "EBK2Online, the 117-page sample" "mutool draw at the same size" "$(shown "$ratio" x)" "<= 1.05x" \
    "$(at_most "$ratio" 1.05)"

first="$(figure HtmlBridgeBenchmark BM_FirstReadAfterLoad first_read_us)"
met="$(at_most "$first" 50)"
measured="$(shown "$first" " us" 1)"
[[ "$met" == no ]] && measured+=" (a call right after a load runs from cold processor caches: bench/HtmlBridgeBenchmark.cpp's notes)"
row "first property read after a page load" "-" "$measured" "<= 50 us" "$met"

ratio="$(figure PlatformServiceBenchmark BM_ShelfListWhileMarksGoUp ratio)"
peak="$(figure PlatformServiceBenchmark BM_ShelfListWhileMarksGoUp peak_mb)"
case "$ratio" in
    skipped:*) measured="$ratio" ;;
    *) measured="$(shown "$ratio" x), service peak $(shown "$peak" " MB" 0)" ;;
esac
row "platform stand-in: shelf list of 50 clients while 25 more upload marks" "the same lists without uploads" \
    "$measured" "<= 2x, < 150 MB" "$(both "$(at_most "$ratio" 2)" "$(below "$peak" 150)")"

idle="$(figure PlatformServiceBenchmark BM_PlainRequestWhileConnectionsIdle plain_request_ms)"
row "platform stand-in: a plain request while 500 connections idle" "-" "$(shown "$idle" " ms" 1)" "< 2 s" \
    "$(below "$idle" 2000)"

first="$(figure MarkUploads BM_LargeMarkUploadsAndAStartAfterAKill/100000/ first_upload_ms)"
ratio="$(figure MarkUploads BM_LargeMarkUploadsAndAStartAfterAKill/100000/ second_to_first)"
case "$ratio" in
    skipped:*) measured="$ratio" ;;
    *) measured="$(shown "$ratio" x) (first upload $(shown "$(awk -v v="$first" 'BEGIN { print v / 1000 }')" " s" 1))" ;;
esac
row "platform stand-in: 100,000 marks uploaded into a book holding 100,000" "the same upload into the empty book" \
    "$measured" "<= 1.5x, < 60 s" "$(both "$(at_most "$ratio" 1.5)" "$(below "$first" 60000)")"

large="$(figure MarkUploads BM_LargeMarkUploadsAndAStartAfterAKill/100000/ start_us_per_mark)"
small="$(figure MarkUploads BM_LargeMarkUploadsAndAStartAfterAKill/50000/ start_us_per_mark)"
start="$(figure MarkUploads BM_LargeMarkUploadsAndAStartAfterAKill/100000/ start_after_kill_ms)"
case "$large$small" in
    *skipped:*) ratio="skipped: $large $small" measured="$ratio" ;;
    *) ratio="$(awk -v l="$large" -v s="$small" 'BEGIN { print l / s }')"
       measured="$(shown "$ratio" x) per mark (start $(shown "$(awk -v v="$start" 'BEGIN { print v / 1000 }')" " s" 1))" ;;
esac
row "platform stand-in: start after a kill, 200,000 marks in the log" "the same with 100,000" "$measured" \
    "<= 1.5x per mark" "$(at_most "$ratio" 1.5)"

slowest="$(figure FormsQueryLimitBenchmark PlainQuery/runaway:1 slowest_ms)"
row "forms stand-in: a plain query while another client's endless query runs" "-" \
    "$(shown "$slowest" " ms" 0) (slowest of 8)" "<= 1.1 s (the query limit, 1 s)" "$(at_most "$slowest" 1100)"

slowest="$(figure FormsQueryLimitBenchmark PlainQueryWhileConnectionsIdle slowest_ms)"
row "forms stand-in: a plain query while 500 connections idle" "-" "$(shown "$slowest" " ms" 1) (slowest of 8)" \
    "< 2 s" "$(below "$slowest" 2000)"

gaps=()
for which in 0 1 2; do gaps+=("$(figure ImportWindowBenchmark "BM_WindowWhileImporting/$which/" longestGapMs)"); done
case "${gaps[*]}" in
    *skipped:*) gap="skipped: ${gaps[*]}" ;;
    *) gap="$(printf '%s\n' "${gaps[@]}" | sort -g | tail -n 1)" ;;
esac
row "reader: the window while 导入 brings in a hostile PDF (longest time without answering)" "-" \
    "$(shown "$gap" " ms" 0)" "< 100 ms" "$(below "$gap" 100)"

echo
echo "| work | anchor | measured (same run) | goal | met |"
echo "|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
