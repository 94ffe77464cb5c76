# Shared by the peer scripts (source it after setting `root`): installing what is missing, the
# work folder and building bench targets.

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages given that are not installed yet.
install_missing() {
  local missing=() package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "# installing: ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# Sets `work` to a new temporary folder named after $1, removed at exit unless KAURI_PEER_KEEP=1.
make_work() {
  work="$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")"
  if [ "${KAURI_PEER_KEEP:-0}" = 1 ]; then
    echo "# work folder kept: $work"
  else
    trap 'rm -rf "$work"' EXIT
  fi
}

# Configures and builds targets "${@:3}" in $1 with the extra cmake options in $2 (a string).
build_in() {
  local dir="$1" options="$2"
  shift 2
  local generator=(-G Ninja)
  [ -f "$dir/CMakeCache.txt" ] && generator=()  # keep the generator the folder was made with
  # shellcheck disable=SC2086
  cmake -S "$root" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DKAURI_WITH_BENCH=ON $options \
    > "$work/build.log" 2>&1 &&
    cmake --build "$dir" --target "$@" >> "$work/build.log" 2>&1
}

# Builds the bench targets "${@:2}" in $1, or, when that fails (the whole project may need what a
# benchmark does not, such as the Qt layer), without Qt in the work folder. Sets `bench_dir` to
# the folder of the built programs; says what failed and returns 1 when neither build worked.
build_bench() {
  local dir="$1"
  shift
  echo "# building $* in $dir"
  if build_in "$dir" "" "$@"; then
    bench_dir="$dir/bench"
    return 0
  fi
  echo "# that build failed (last lines below); building without Qt in $work/build"
  tail -n 15 "$work/build.log" | sed 's/^/#   /'
  if ! build_in "$work/build" "-DKAURI_WITH_QT=OFF" "$@"; then
    tail -n 40 "$work/build.log" >&2
    echo "building $* failed" >&2
    return 1
  fi
  bench_dir="$work/build/bench"
}

# Installs the packages "${@:4}" and makes the work folder named $1, then finds the bench program
# $3: the one the environment variable named $2 gives, else one built in $build_dir (the build
# tools are installed first). Sets `program`; says what failed and returns 1 when there is none.
prepare_program() {
  local work_name="$1" variable="$2" target="$3"
  shift 3
  local given="${!variable:-}" packages=("$@")
  [ -n "$given" ] || packages+=(cmake ninja-build g++ libbenchmark-dev libgtest-dev)
  install_missing "${packages[@]}"
  make_work "$work_name"
  if [ -n "$given" ]; then
    program="$given"
  else
    build_bench "$build_dir" "$target" || return 1
    program="$bench_dir/$target"
  fi
  [ -x "$program" ] || { echo "no $target at $program" >&2; return 1; }
}
