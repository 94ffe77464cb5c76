# The peer side of bench/sequence_peers.sh: times ape::dist.dna (and dist.aa with the Kimura
# protein formula applied to its proportions) on the simulated data in DIR and writes each
# matrix's upper triangle, row by row, to DIR/peer_MODEL_DATA.txt.
#   Rscript sequence_peers.R DIR
suppressMessages(library(ape))
args <- commandArgs(trailingOnly = TRUE)
dir <- args[1]
write_tri <- function(d, path) {
  m <- as.matrix(d)
  v <- m[upper.tri(m)]            # column-major upper triangle: (1,2),(1,3),(2,3),...
  n <- nrow(m); r <- row(m)[upper.tri(m)]; c <- col(m)[upper.tri(m)]
  o <- order(r, c)
  writeLines(sprintf("%.17g", v[o]), path)
}
for (data in c("dna_50", "dna_200", "dna_1000")) {
  x <- read.FASTA(file.path(dir, paste0(data, ".fasta")), type = "DNA")
  x <- as.matrix(x)
  for (model in c("JC69", "K80", "F84", "logdet")) {
    t <- system.time(d <- dist.dna(x, model = model))[["elapsed"]]
    cat(sprintf("peer=ape::dist.dna model=%s data=%s seconds=%.4f\n", model, data, t))
    write_tri(d, file.path(dir, paste0("peer_", model, "_", data, ".txt")))
  }
}
x <- as.matrix(read.FASTA(file.path(dir, "prot_200.fasta"), type = "AA"))
t <- system.time({ p <- dist.aa(x, scaled = TRUE); d <- -log(1 - p - 0.2 * p^2) })[["elapsed"]]
cat(sprintf("peer=ape::dist.aa+formula model=kimura_protein data=prot_200 seconds=%.4f\n", t))
write_tri(d, file.path(dir, "peer_kimura_protein_prot_200.txt"))
