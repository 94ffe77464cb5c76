# Rscript peers.R MATRIX PREFIX METHOD...
# Reads a distance matrix (object count, then per object a name and n distances), builds the
# tree of each METHOD (ape_nj, ape_bionj, phangorn_NJ, phangorn_UNJ), writes it to
# PREFIX.METHOD.nwk and prints "METHOD SECONDS" with the time of the tree computation alone.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 3) stop("usage: Rscript peers.R MATRIX PREFIX METHOD...")
suppressPackageStartupMessages({
  library(ape)
  library(phangorn)
})
tokens <- scan(args[1], what = "", quiet = TRUE)
n <- as.integer(tokens[1])
if (is.na(n) || length(tokens) != 1 + n * (n + 1)) stop("unexpected layout of ", args[1])
body <- matrix(tokens[-1], nrow = n + 1)
labels <- body[1, ]
m <- matrix(as.numeric(body[-1, ]), n, n, byrow = TRUE, dimnames = list(labels, labels))
rm(tokens, body)
d <- as.dist(m)
invisible(gc())
builders <- list(
  ape_nj = function(d) ape::nj(d),
  ape_bionj = function(d) ape::bionj(d),
  phangorn_NJ = function(d) phangorn::NJ(d),
  phangorn_UNJ = function(d) phangorn::UNJ(d)
)
for (method in args[-(1:2)]) {
  build <- builders[[method]]
  if (is.null(build)) stop("unknown method ", method)
  start <- proc.time()[["elapsed"]]
  tree <- build(d)
  seconds <- proc.time()[["elapsed"]] - start
  write.tree(tree, file = paste0(args[2], ".", method, ".nwk"))
  cat(sprintf("%s %.6f\n", method, seconds))
}
