#!/usr/bin/env bash
# Times Kauri's multiple alignment against MAFFT on sequences simulated with INDELible along random
# trees, and scores both against the true alignment (sum-of-pairs and column scores). Installs
# what is missing, builds kauri_align, writes the data to a temporary folder and prints the
# figures (see bench/README.md).
#
#   bench/align_peers.sh                      N = 50, 200 and 1000, DNA and protein, 3 timed runs each
#   KAURI_ALIGN_SIZES="50 200" KAURI_ALIGN_REPEATS=5 bench/align_peers.sh
#   KAURI_ALIGN_SIZES=200 KAURI_ALIGN_REPEATS=1 KAURI_ALIGN_THREADS=2 \
#     KAURI_ALIGN_GAPS_DNA="15/6.66 5/2" KAURI_ALIGN_GAPS_PROTEIN="10/0.2 2/0.2" bench/align_peers.sh
#
# Environment: KAURI_BUILD_DIR (default build/), KAURI_ALIGN (a built kauri_align: skips the
# build), KAURI_ALIGN_SIZES, KAURI_ALIGN_REPEATS, KAURI_ALIGN_LENGTH (residues, default 500),
# KAURI_ALIGN_INDEL_RATE (indels per substitution, default 0.02), KAURI_ALIGN_TYPES ("dna protein"),
# KAURI_ALIGN_THREADS (threads of the runs otherwise on every processor), KAURI_ALIGN_GAPS_DNA and
# KAURI_ALIGN_GAPS_PROTEIN (extra Kauri runs, one per "OPEN/EXT" gap opening and extension),
# KAURI_PEER_KEEP=1 (keep the work folder).
# Exits non-zero only when something could not be installed, built or run.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KAURI_BUILD_DIR:-$root/build}"

# shellcheck source=bench/peer_common.sh
. "$root/bench/peer_common.sh"

prepare_program kauri-align-peers KAURI_ALIGN kauri_align mafft indelible python3 || exit 1
kauri_align="$program"

echo "# $(nproc) processors; $(mafft --version 2>&1 | head -n 1); INDELible $(dpkg-query -W -f='${Version}' indelible)"
python3 "$root/bench/align_peers.py" --kauri "$kauri_align" --work "$work" \
  --sizes "${KAURI_ALIGN_SIZES:-50 200 1000}" --repeats "${KAURI_ALIGN_REPEATS:-3}" \
  --length "${KAURI_ALIGN_LENGTH:-500}" --indel-rate "${KAURI_ALIGN_INDEL_RATE:-0.02}" \
  --types "${KAURI_ALIGN_TYPES:-dna protein}" --threads "${KAURI_ALIGN_THREADS:-0}" \
  --gaps-dna "${KAURI_ALIGN_GAPS_DNA:-}" --gaps-protein "${KAURI_ALIGN_GAPS_PROTEIN:-}"
