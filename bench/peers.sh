#!/usr/bin/env bash
# Times Kauri's tree building against peer programs and checks that their Neighbor Joining trees
# have Kauri's topology. Installs what is missing, builds kauri_tree and nj_margin, generates the
# matrices in a temporary folder and prints the figures (see bench/README.md).
#
#   bench/peers.sh            sizes 500 1000 2000
#   KAURI_PEER_SIZES="500" bench/peers.sh
#
# Environment: KAURI_BUILD_DIR (default build/), KAURI_TREE (a built kauri_tree, with nj_margin
# beside it: skips the build), KAURI_THREADS (engine threads, 0 = all), KAURI_PEER_KEEP=1 (keep the work folder).
# Exits non-zero only when something could not be installed, built or run.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sizes="${KAURI_PEER_SIZES:-500 1000 2000}"
build_dir="${KAURI_BUILD_DIR:-$root/build}"

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Debian packages this script needs, installed only when missing.
packages=(quicktree clearcut r-base-core r-cran-ape r-cran-phangorn python3 time)
if [ -z "${KAURI_TREE:-}" ]; then
  packages+=(cmake ninja-build g++ libbenchmark-dev libgtest-dev)
fi
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "# installing: ${missing[*]}"
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/kauri-peers.XXXXXX")"
if [ "${KAURI_PEER_KEEP:-0}" = 1 ]; then
  echo "# work folder kept: $work"
else
  trap 'rm -rf "$work"' EXIT
fi

# Configures and builds the bench targets in $1 with the extra cmake options that follow.
build_in() {
  local dir="$1"
  shift
  local generator=(-G Ninja)
  [ -f "$dir/CMakeCache.txt" ] && generator=()  # keep the generator the folder was made with
  cmake -S "$root" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DKAURI_WITH_BENCH=ON "$@" \
    > "$work/build.log" 2>&1 &&
    cmake --build "$dir" --target kauri_tree nj_margin bench_engine >> "$work/build.log" 2>&1
}

if [ -n "${KAURI_TREE:-}" ]; then
  kauri_tree="$KAURI_TREE"
else
  if [ -x "$root/scripts/setup" ]; then "$root/scripts/setup"; fi
  echo "# building kauri_tree in $build_dir"
  if build_in "$build_dir"; then
    kauri_tree="$build_dir/bench/kauri_tree"
  else
    # The whole project may need what a benchmark does not (the Qt layer): build without it.
    echo "# that build failed (last lines below); building without Qt in $work/build"
    tail -n 15 "$work/build.log" | sed 's/^/#   /'
    if ! build_in "$work/build" -DKAURI_WITH_QT=OFF; then
      tail -n 40 "$work/build.log" >&2
      echo "peers.sh: building kauri_tree failed" >&2
      exit 1
    fi
    kauri_tree="$work/build/bench/kauri_tree"
  fi
fi
[ -x "$kauri_tree" ] || { echo "peers.sh: no kauri_tree at $kauri_tree" >&2; exit 1; }
nj_margin="$(dirname "$kauri_tree")/nj_margin"
[ -x "$nj_margin" ] || { echo "# no nj_margin beside kauri_tree: the MARGIN lines are left out"; nj_margin=-; }

echo "# $(nproc) processors; kauri threads: ${KAURI_THREADS:-0} (0 = all); peers run single-threaded"
echo "# kauri= compute time inside kauri_tree (no file reading); kauri_wall=, clearcut=, quicktree= whole process;"
echo "# R peers: the tree computation alone; seconds throughout"
# shellcheck disable=SC2086
python3 "$root/bench/gen_matrices.py" "$work" $sizes
# shellcheck disable=SC2086
python3 "$root/bench/peers.py" "$kauri_tree" "$nj_margin" "$work" $sizes
