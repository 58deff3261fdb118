#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) in their own build
# folder and runs each for SECONDS (default 30). An input that breaks a target is copied to
# fuzz/regressions/<target>/, which the ordinary test suite replays on every build.
#   tools/fuzz.sh [SECONDS]        QUORVANE_FUZZ_BUILD_DIR overrides build-fuzz/
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-30}"
build="${QUORVANE_FUZZ_BUILD_DIR:-$root/build-fuzz}"
targets=(salary_csv backup layout_text month_record xlsx_workbook xls_workbook text_encoding)

if ! command -v clang++-14 >/dev/null ||
   [[ ! -e "$(clang++-14 -print-file-name=libclang_rt.fuzzer-x86_64.a)" ]]; then
  echo "fuzz.sh needs clang 14 with libFuzzer: apt-get install clang-14 libclang-rt-14-dev" >&2
  exit 1
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -g" \
  -DQUORVANE_FUZZ=ON -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=OFF "${launcher[@]}" \
  >/dev/null || exit 1
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}" || exit 1

passed=0
failed=0
for target in "${targets[@]}"; do
  work="$build/fuzz-run/$target"
  # The corpus grown by earlier runs stays in the build folder and is carried on; new inputs
  # go to the first folder only, the kept corpus and the regressions are only read.
  rm -rf "$work/artifacts"
  mkdir -p "$work/corpus" "$work/artifacts"
  sources=("$root/fuzz/corpus/$target")
  [[ -d "$root/fuzz/regressions/$target" ]] && sources+=("$root/fuzz/regressions/$target")
  # FreeXL leaks a few kilobytes on some files it refuses; that is its own, not a reader's.
  extra=()
  [[ $target == xls_workbook ]] && extra=(-detect_leaks=0)
  UBSAN_OPTIONS=print_stacktrace=1 "$build/fuzz/fuzz_$target" -max_total_time="$seconds" \
    "${extra[@]}" -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" "${sources[@]}" \
    >"$work/log" 2>&1
  status=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)"
  broken=("$work"/artifacts/*)
  if [[ $status -eq 0 && ! -e "${broken[0]}" ]]; then
    passed=$((passed + 1))
    echo "$target: passed, ${runs:-?} runs in ${seconds} s"
  else
    failed=$((failed + 1))
    mkdir -p "$root/fuzz/regressions/$target"
    for input in "${broken[@]}"; do
      [[ -e "$input" ]] && cp "$input" "$root/fuzz/regressions/$target/"
    done
    echo "$target: FAILED (exit $status, ${runs:-?} runs); log: $work/log"
    grep -m3 -E 'ERROR|broken promise|runtime error|terminate' "$work/log" | sed 's/^/  /'
  fi
done
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
