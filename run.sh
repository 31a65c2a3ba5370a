#!/usr/bin/env bash
# Corvane's two commands, on a fresh Debian 12 machine or this one:
#   ./run.sh demo   installs what is missing, builds, and runs the demo on a fresh device
#                   (--servers: on accounts served by real mail servers on loopback)
#   ./run.sh test   installs what is missing, checks the tree's format and boundaries,
#                   builds with GCC and runs every test, then again built with clang under
#                   AddressSanitizer and UndefinedBehaviorSanitizer (the fuzz targets too),
#                   and under ThreadSanitizer
#   ./run.sh bench  builds the benchmarks (Release) and prints their table of ratios
#   ./run.sh fuzz [TARGET] [SECONDS]   runs the fuzz targets longer
#   ./run.sh tidy   runs clang-tidy (.clang-tidy) over the project's own sources and
#                   prints its findings, then their count by check
#   ./run.sh soak [--sms N] [--mails N] [--processes N]   SMS and mails on one running
#                   device (10000, 10000, 8), one table of figures and the verdicts
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-dev clang-format clang-tidy pkg-config
  libsqlite3-dev libpugixml-dev libcli11-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libpango1.0-dev libsdl2-dev fonts-dejavu-core
  libgmime-3.0-dev
  fonts-liberation fonts-droid-fallback fonts-wqy-microhei
  gammu gammu-smsd
  libcurl4-openssl-dev ca-certificates openssl
  dovecot-core dovecot-imapd dovecot-pop3d dovecot-lmtpd dovecot-submissiond opensmtpd
  libtomlplusplus-dev
)

install_missing() {
  local missing=() package
  for package in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  ((${#missing[@]} == 0)) && return
  local sudo=()
  [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  echo "installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

build() {
  local dir=$1
  shift
  local werror=OFF
  [[ -n ${CORVANE_WERROR:-} ]] && werror=ON
  cmake -S . -B "$dir" -G Ninja -DCORVANE_WERROR="$werror" "$@" >/dev/null
  cmake --build "$dir"
}

run_tests() {
  local dir=$1
  ctest --test-dir "$dir" --output-on-failure --timeout 600 -j "$(nproc)"
}

# Runs the fuzz targets of the clang AddressSanitizer build, the one named or all,
# each for the seconds given, at most half the machine's cores (or CORVANE_FUZZ_JOBS)
# at once, and prints
# what each ran and found. What a target learns stays in build-asan/fuzz-corpus/, what
# breaks it in build-asan/fuzz-findings/ (add it to tests/fuzz/corpus/ with the fix).
run_fuzz() {
  local only=$1 seconds=$2 targets target
  IFS=';' read -r -a targets <"build-asan/fuzz-targets.txt"
  if [[ -n $only ]]; then
    [[ " ${targets[*]} " == *" $only "* ]] || {
      echo "no fuzz target $only; there are: ${targets[*]}" >&2
      exit 2
    }
    targets=("$only")
  fi
  local jobs=${CORVANE_FUZZ_JOBS:-$(($(nproc) / 2))} logs=build-asan/fuzz-logs
  ((jobs < 1)) && jobs=1
  mkdir -p "$logs"
  for target in "${targets[@]}"; do
    while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
    mkdir -p "build-asan/fuzz-corpus/$target" "build-asan/fuzz-findings/$target"
    LSAN_OPTIONS="suppressions=$PWD/cmake/LeakSuppressions.txt:print_suppressions=0" \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 G_SLICE=always-malloc \
      "build-asan/bin/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="build-asan/fuzz-findings/$target/" \
      "build-asan/fuzz-corpus/$target" "tests/fuzz/corpus/$target" >"$logs/$target.log" 2>&1 &
  done
  wait || true
  local failed=0 runs rate corpus result
  printf '%-22s %12s %10s %8s  %s\n' target executions exec/s corpus result
  for target in "${targets[@]}"; do
    runs=$(sed -n 's/^stat::number_of_executed_units: //p' "$logs/$target.log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: //p' "$logs/$target.log")
    corpus=$(find "build-asan/fuzz-corpus/$target" -type f | wc -l)
    result=ok
    if ! grep -q '^Done [0-9]* runs' "$logs/$target.log"; then
      result="FAILED: $(grep -m1 -E 'property broken|ERROR:' "$logs/$target.log" || echo see log), $logs/$target.log"
      failed=1
    fi
    printf '%-22s %12s %10s %8s  %s\n' "$target" "${runs:-?}" "${rate:-?}" "$corpus" "$result"
  done
  return "$failed"
}

# Runs clang-tidy over the project's own sources, with the compile commands of a clang
# configuration (nothing is built); the checks are .clang-tidy's. Prints each finding
# once, with its place, then the count by check; fails when there is any.
run_tidy() {
  local dir=build-tidy log=build-tidy/tidy.log
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
  local sources="^$PWD/(bench|common|config|device|service|setup|smstrigger|starter|tests|viewer)/"
  run-clang-tidy -p "$dir" -quiet -j "$(nproc)" -header-filter="$sources" "$sources" >"$log" 2>&1 || true
  local findings
  findings=$(sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '^/.*: (warning|error): .*\[[A-Za-z0-9.,-]+\]$' | sort -u)
  if [[ -z $findings ]]; then
    echo "tidy: no findings ($log)"
    return 0
  fi
  echo "$findings"
  echo
  echo "$findings" | sed -E 's/.*\[([A-Za-z0-9.,-]+)\]$/\1/' | sort | uniq -c | sort -rn
  echo "tidy: $(echo "$findings" | wc -l) findings, the whole output in $log"
  return 1
}

case "${1:-}" in
  demo)
    install_missing
    build build
    exec ./build/bin/corvdevice demo "${@:2}"
    ;;
  test)
    install_missing
    .ci/check-format
    .ci/check-boundaries
    build build
    run_tests build
    CC=clang CXX=clang++ build build-asan -DCORVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      run_tests build-asan
    CC=clang CXX=clang++ build build-tsan -DCORVANE_SANITIZE=thread -DCMAKE_BUILD_TYPE=Debug
    run_tests build-tsan
    ;;
  tidy)
    install_missing
    run_tidy
    ;;
  bench)
    install_missing
    build build-bench -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON
    shift
    exec ./build-bench/bin/corv_bench "$@"
    ;;
  fuzz)
    install_missing
    CC=clang CXX=clang++ build build-asan -DCORVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
    run_fuzz "${2:-}" "${3:-60}"
    ;;
  soak)
    install_missing
    build build
    exec ./build/bin/corv_soak "${@:2}"
    ;;
  *)
    echo "usage: ./run.sh demo | ./run.sh test | ./run.sh bench | ./run.sh fuzz [TARGET] [SECONDS] | ./run.sh soak [--sms N] [--mails N] [--processes N] | ./run.sh tidy" >&2
    exit 2
    ;;
esac
