#!/usr/bin/env bash
# Corvane's two commands, on a fresh Debian 12 machine or this one:
#   ./run.sh demo   installs what is missing, builds, and runs the demo on a fresh device
#                   (--servers: on accounts served by real mail servers on loopback)
#   ./run.sh test   installs what is missing, builds, and runs every test, then again
#                   with AddressSanitizer and UndefinedBehaviorSanitizer
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  cmake ninja-build g++ pkg-config
  libsqlite3-dev libpugixml-dev libcli11-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libpango1.0-dev libsdl2-dev fonts-dejavu-core
  gammu gammu-smsd
  libcurl4-openssl-dev ca-certificates openssl
  dovecot-core dovecot-imapd dovecot-pop3d dovecot-lmtpd dovecot-submissiond opensmtpd
  libgmime-3.0-dev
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

case "${1:-}" in
  demo)
    install_missing
    build build
    exec ./build/bin/corvdevice demo "${@:2}"
    ;;
  test)
    install_missing
    build build
    run_tests build
    build build-asan -DCORVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      run_tests build-asan
    ;;
  *)
    echo "usage: ./run.sh demo | ./run.sh test" >&2
    exit 2
    ;;
esac
