# Shared by ./run and ./test: install what is missing, build. Sourced, not run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config python3
  libsqlite3-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
  libre2-dev libpcre2-dev libicu-dev libbrotli-dev brotli
  libssl-dev zlib1g-dev libcurl4-openssl-dev libsodium-dev libcmark-gfm-dev libcmark-gfm-extensions-dev libgumbo-dev
  libfyaml-dev libjavascriptcoregtk-4.1-dev
)
TEST_PACKAGES=(xvfb ripgrep webkit2gtk-driver dbus dbus-x11 openbox xdotool x11-utils imagemagick openssl xclip desktop-file-utils libxml2-utils jq miller clang ccache iproute2 cmark-gfm)
# Packages whose installed files make the language-detection corpus (bench/langdetect_corpus.tsv).
BENCH_PACKAGES=(ruby3.1 php-pear nginx-common golang-github-pkg-errors-dev golang-github-google-uuid-dev
  golang-github-spf13-pflag-dev librust-memchr-dev librust-log-dev librust-bitflags-dev librust-itoa-dev
  libgnustep-base-dev python3-yaml)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local wanted=("$@") missing=()
  command -v node >/dev/null 2>&1 || wanted+=(nodejs)
  command -v npm >/dev/null 2>&1 || wanted+=(npm)
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# npm packages of the page, from package-lock.json; again only when the lock changed.
install_page_packages() {
  [ -f "$ROOT/ui/package-lock.json" ] || return 0
  local stamp="$ROOT/ui/node_modules/.tarnwick-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$ROOT/ui/package-lock.json" "$stamp"; then
    (cd "$ROOT/ui" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$ROOT/ui/package-lock.json" "$stamp"
  fi
  install_locked_packages "$ROOT/src/transform/host/js"  # what tarnwick-formatter bundles at build time
  install_locked_packages "$ROOT/tests/transform/yaml-suite"  # the YAML conformance cases the tests read
}

# install_locked_packages <dir>: npm ci there, again only when the lock changed.
install_locked_packages() {
  local dir="$1"
  local stamp="$dir/node_modules/.tarnwick-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$dir/package-lock.json" "$stamp"; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$dir/package-lock.json" "$stamp"
  fi
}

# build_tree <dir> <cmake options...> [--target <targets...>]
build_tree() {
  local dir="$1"; shift
  local options=() targets=()
  while [ $# -gt 0 ]; do
    if [ "$1" = "--target" ]; then shift; targets=("$@"); break; fi
    options+=("$1"); shift
  done
  # A compiler cache when there is one; paths below the tree are hashed relative to it, so another clone
  # of the same sources hits the same entries.
  if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$ROOT"
    options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja "${options[@]}" >/dev/null
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$ROOT/$dir" --target "${targets[@]}" -- -j"$(nproc)"
  else
    cmake --build "$ROOT/$dir" -- -j"$(nproc)"
  fi
}
