#!/usr/bin/env bash
# Times Kauri's tree building against peer programs and checks that their Neighbor Joining trees
# have Kauri's topology. Installs what is missing, builds kauri_tree and nj_margin, generates the
# matrices in a temporary folder and prints the figures (see bench/README.md).
#
#   bench/peers.sh            sizes 500 1000 2000 4000 8000
#   KAURI_PEER_SIZES="500" bench/peers.sh
#
# Environment: KAURI_BUILD_DIR (default build/), KAURI_TREE (a built kauri_tree, with nj_margin
# beside it: skips the build), KAURI_THREADS (engine threads, 0 = all), KAURI_PEER_KEEP=1 (keep the work folder).
# Exits non-zero only when something could not be installed, built or run.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sizes="${KAURI_PEER_SIZES:-500 1000 2000 4000 8000}"
build_dir="${KAURI_BUILD_DIR:-$root/build}"

# shellcheck source=bench/peer_common.sh
. "$root/bench/peer_common.sh"

# Debian packages this script needs, installed only when missing.
packages=(quicktree clearcut r-base-core r-cran-ape r-cran-phangorn python3 time)
if [ -z "${KAURI_TREE:-}" ]; then
  packages+=(cmake ninja-build g++ libbenchmark-dev libgtest-dev)
fi
install_missing "${packages[@]}"
make_work kauri-peers

if [ -n "${KAURI_TREE:-}" ]; then
  kauri_tree="$KAURI_TREE"
else
  if [ -x "$root/scripts/setup" ]; then "$root/scripts/setup"; fi
  build_bench "$build_dir" kauri_tree nj_margin bench_engine || exit 1
  kauri_tree="$bench_dir/kauri_tree"
fi
[ -x "$kauri_tree" ] || { echo "peers.sh: no kauri_tree at $kauri_tree" >&2; exit 1; }
nj_margin="$(dirname "$kauri_tree")/nj_margin"
[ -x "$nj_margin" ] || { echo "# no nj_margin beside kauri_tree: the MARGIN lines are left out"; nj_margin=-; }

echo "# $(nproc) processors; kauri threads: ${KAURI_THREADS:-0} (0 = all); peers run single-threaded"
echo "# kauri= compute time inside kauri_tree (no file reading); kauri_wall=, clearcut=, quicktree= whole process;"
echo "# R peers: the tree computation alone; seconds throughout; NAME_peak_kb= the peak resident memory of"
echo "# that program's whole process (for R: the R process, its copy of the matrix included); NAME=- left out at that n"
# shellcheck disable=SC2086
python3 "$root/bench/gen_matrices.py" "$work" $sizes
# shellcheck disable=SC2086
python3 "$root/bench/peers.py" "$kauri_tree" "$nj_margin" "$work" $sizes
