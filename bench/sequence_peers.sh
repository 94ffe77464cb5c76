#!/usr/bin/env bash
# Times Kauri's sequence distance models against R's ape (dist.dna; dist.aa for the Kimura
# protein distance) on simulated alignments, and says how far the matrices are apart.
# Installs r-base-core and r-cran-ape when missing, builds bench_sequence_models, writes the
# data to a temporary folder and prints the figures (see bench/README.md).
#
# Environment: KAURI_BUILD_DIR (default build/), KAURI_SEQ_BENCH (a built bench_sequence_models:
# skips the build), KAURI_PEER_KEEP=1 (keep the work folder).
# Exits non-zero only when something could not be installed, built or run.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KAURI_BUILD_DIR:-$root/build}"

# shellcheck source=bench/peer_common.sh
. "$root/bench/peer_common.sh"

prepare_program kauri-seq-peers KAURI_SEQ_BENCH bench_sequence_models r-base-core r-cran-ape || exit 1
bench="$program"

echo "# $(nproc) processors; the peer runs single-threaded"
"$bench" generate "$work"
Rscript "$root/bench/sequence_peers.R" "$work" | tee "$work/peer.txt"
"$bench" time "$work" --threads 1 | tee "$work/kauri1.txt"
"$bench" time "$work" --threads 0 | tee "$work/kauri.txt"

# One summary line per model and data set: both times and how many times faster Kauri is.
awk '
  FNR == 1 { file++ }
  { delete f; for (i = 1; i <= NF; i++) { split($i, kv, "="); f[kv[1]] = kv[2] } key = f["model"] " " f["data"] }
  file == 1 { peer[key] = f["seconds"]; order[++count] = key }
  file == 2 { one[key] = f["seconds"] }
  file == 3 { all[key] = f["seconds"]; diff[key] = f["max_diff"]; threads = f["threads"] }
  END {
    for (k = 1; k <= count; k++) {
      key = order[k]; split(key, p, " ")
      printf "SUMMARY model=%s data=%s peer=%s kauri_1thread=%s kauri_%sthreads=%s speedup_1thread=%.1f speedup=%.1f max_diff=%s\n",
        p[1], p[2], peer[key], one[key], threads, all[key], peer[key] / one[key], peer[key] / all[key], diff[key]
    }
  }' "$work/peer.txt" "$work/kauri1.txt" "$work/kauri.txt"
echo "# JC69, K80 and the Kimura protein distance are the same models in both programs (max_diff"
echo "# should stay below 1e-9). F84 here is the maximum-likelihood distance of an iterative search,"
echo "# ape's the closed form; LogDet here is -1/4 (ln det F - 1/2 sum ln base counts), ape's another"
echo "# variant: for those two the difference is reported, not required to vanish."
