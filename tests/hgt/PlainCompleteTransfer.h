// A plain, slow rendering of the complete-transfer search exactly as its steps read: for every
// candidate the adjacency matrix is edited, its closure over 2n vertices computed, the subtree moved
// by ApplyTransfer, the lengths refitted by the dense Gauss-Seidel sweeps and the split table built
// from the refitted path lengths; one thread, no shortcut. The library's search must deliver the
// same records and clade pairs; the benchmark times both.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/DataForms.h"
#include "hgt/Bipartitions.h"
#include "hgt/HgtCompleteTransfer.h"
#include "hgt/HgtContext.h"
#include "hgt/RootedTrees.h"
#include "hgt/SubtreeConstraint.h"
#include "hgt/TransferLeastSquares.h"
#include "hgt/TransferNewick.h"
#include "hgt/TransferRecord.h"
#include "hgt/TransferTrees.h"

namespace kauri::testing {

// Grows a species tree towards a gene tree round by round: each round tries the ordered pairs of
// edges (i, j), moves the part cut at j onto i, and keeps the best refitted result as the next
// round's tree. The multiple-scenario option instead does one scan and keeps the candidates that
// pass against the starting tree. The context carries state between calls: a main run writes the
// root edge and the gene root split, and a replicate reads them, so the main run comes first on
// the same context. What a Search finds leaves in PlainResult, where a replicate fills only the
// clade pairs and the final species tree.
struct PlainResult {
  int status = 0;
  int kept = 0;  // K'
  std::vector<TransferRecord> records;
  std::vector<CladePair> clades;
  int rootEdgeA = 0, rootEdgeB = 0;
  std::vector<std::int32_t> speciesVertices;
  std::vector<double> speciesLengths;
};

// Holds the context by reference, so the context must outlive it. The tolerance, zero criterion
// and clades kept as members belong to the Search in progress and are set anew by it.
class PlainCompleteTransfer {
 public:
  explicit PlainCompleteTransfer(HgtContext& context) : c_(context) {}

  // speciesEdge / geneEdge: the root edges a main run's user would choose (0: none asked).
  PlainResult Search(const SquareDistances& G, const SquareDistances& T, const SquareDistances& W,
                     const HgtOptionRecord& o, int K, bool replicate, int speciesEdge, int geneEdge) {
    PlainResult out;
    // The context must come in with leafCount one above the number of species, for the root
    // object. Each return leaves it at N, so a caller has to raise it again before the next
    // Search.
    const int N1 = c_.leafCount, N = N1 - 1;
    const bool geneRoot = o.geneRoot, speciesRoot = !o.noSpeciesRoot, rf = o.criterionRf;
    std::vector<std::int32_t> sv(2 * (2 * N1 + 1));
    std::vector<double> sl(2 * N1 + 1);
    std::vector<std::int32_t> gv(sv.size());
    std::vector<double> gl(sl.size());
    SquareDistances Ps(N1);
    int count = N1;
    (void)BuildRootedSpeciesTree(c_, kCompleteTransferTrees, G, T, Ps, W, 100, sv, sl, count);
    c_.leafCount = N;
    // An unrooted binary tree on N leaves has 2N - 3 edges, 7 for N = 5. Edge e, counted from 1,
    // has its ends at 2e - 2 and 2e - 1 and its length at e - 1.
    const int E0 = 2 * N - 3;
    SquareDistances gm(N1), gp(N1);
    (void)NeighborJoining(c_, G, gm, N);
    (void)FitTree(c_, G, gm, gp, W, 100, gv, gl, false, N);
    int rootA, rootB;
    // A replicate keeps the root edge left in the context, while a main run takes the last edge of
    // the species tree and stores it there for the replicates.
    if (replicate) {
      rootA = c_.rootEdgeA;
      rootB = c_.rootEdgeB;
    } else {
      rootA = sv[2 * E0 - 1];
      rootB = sv[2 * E0 - 2];
      c_.rootEdgeA = rootA;
      c_.rootEdgeB = rootB;
    }
    int ge = E0;
    if (!replicate || geneRoot) {
      // A replicate looks the gene root up by the split the main run saved. A negative result ends
      // the search with status -1 and no records.
      ge = FindGeneRootEdge(gv, N, TreeAdjacency::FromEdges(gv, gl, E0, 2 * N - 2),
                            replicate ? &c_.geneRootSplit : nullptr);
      if (ge < 0) {
        out.status = -1;
        c_.leafCount = N;
        return out;
      }
    }
    int geneA = gv[2 * ge - 1], geneB = gv[2 * ge - 2];
    std::vector<TransferRecord> pool(1);
    // Copies the working tree together with the root edge as they stand at the call, because later
    // rounds overwrite sv and sl in place.
    auto keepTree = [&](TransferRecord& r, int edges) {
      r.treeVertices.assign(sv.begin(), sv.begin() + 2 * edges);
      r.treeLengths.assign(sl.begin(), sl.begin() + edges);
      r.rootEdgeA = rootA;
      r.rootEdgeB = rootB;
    };
    if (!replicate) keepTree(pool[0], E0);
    const std::vector<std::int32_t> geneCopyV(gv.begin(), gv.begin() + 2 * E0);
    const std::vector<double> geneCopyL(gl.begin(), gl.begin() + E0);
    double lsStart = 0, q = 0;
    LeastSquaresCriterion(G, Ps, W, N, 0, lsStart, q);
    // Sums this close are equal but for rounding: ties, which the scan order decides.
    double squares = 0.0;
    for (int x = 1; x < N; ++x)
      for (int y = x + 1; y <= N; ++y) squares += G[x][y] * G[x][y];
    // Scaling by the squared gene distances makes the tolerance follow the units: doubling all
    // distances multiplies both the sums and the tie by 4.
    tie_ = kCompleteSumTies * squares;
    const double tie = tie_;
    // Edge numbers count from 1, so edge 3 reads sv[4] and sv[5]; 0 keeps the default. pool[0] has
    // already taken its copy, so its root edge has to be set here as well.
    if (!replicate && speciesRoot && speciesEdge > 0) {
      rootA = sv[2 * speciesEdge - 2];
      rootB = sv[2 * speciesEdge - 1];
      c_.rootEdgeA = rootA;
      c_.rootEdgeB = rootB;
      pool[0].rootEdgeA = rootA;
      pool[0].rootEdgeB = rootB;
    }
    if (!replicate && geneRoot && geneEdge > 0) {
      geneA = gv[2 * geneEdge - 2];
      geneB = gv[2 * geneEdge - 1];
    }
    int n = N;
    SquareDistances geneData;
    std::vector<SubtreeBlock> geneClades;
    if (geneRoot) {
      (void)RootTreeOnEdge(sv, sl, N, rootA, rootB);
      (void)RootTreeOnEdge(gv, gl, N, geneA, geneB);
      // Rooting adds leaf n = N + 1, joined to the root vertex 2n - 2. With N = 5 that makes 6
      // leaves, 9 edges and vertices up to 10.
      n = N + 1;
      c_.leafCount = n;
      if (!replicate) keepTree(pool[0], 2 * n - 3);
      // With a gene root the candidates are fitted to the path lengths of the rooted gene tree,
      // not to G, since G has no distances for the added leaf.
      geneData = Closure(gv, gl, 2 * n - 3, n);
      LeafSetsRootedAtVertex(TreeAdjacency::FromEdges(gv, gl, 2 * n - 3, 2 * n - 2), 2 * n - 2, n, geneClades);
      for (auto& b : geneClades) FillSubmatrix(b, geneData);
      // The starting sum: the rooted tree refitted to the rooted gene tree, over the N + 1 leaves.
      std::vector<std::int32_t> v0(sv);
      std::vector<double> l0(sl);
      SquareDistances T0(n);
      (void)FitTree(c_, geneData, geneData, T0, W, 100, v0, l0, true, n);
      LeastSquaresCriterion(geneData, T0, W, n, 2 * N + 3, lsStart, q);
    } else {
      geneData = SquareDistances(N1);
      CopyMatrix(G, geneData, N1);
    }
    if (!replicate) {
      c_.geneRootSplit.clear();
      if (o.bootstrap)
        c_.geneRootSplit = WriteGeneRoot(TreeAdjacency::FromEdges(gv, gl, 2 * n - 3, 2 * n - 2), geneA, geneB);
    }
    // The tree itself uses vertices 1 to 2n - 2; the last two are spare, for the points that split
    // edges i and j. For n = 6 these are 11 and 12.
    const int E = 2 * n - 3, V = 2 * n;
    zeroCriterion_ = NormalisedCriterion(0.0, n, 2 * N + 3);
    BipartitionMatrix geneTable(n);
    std::vector<int> geneOrder;
    const int geneRows = BipartitionTable(geneRoot ? geneData : gp, geneTable, geneOrder, n);
    auto rfOf = [&](const SquareDistances& M) {
      BipartitionMatrix t(n);
      std::vector<int> l;
      const int m = BipartitionTable(M, t, l, n);
      return RobinsonFouldsDistance(geneTable, t, geneOrder, l, geneRows, m, n);
    };
    const int rfStart = rfOf(Closure(sv, sl, E, n));
    int rfBest = rfStart;
    double lsBest = lsStart;
    GeneCladeSource source;
    BipartitionMatrix table;
    source.clades = &geneClades;
    source.genePaths = &geneData;
    const SquareDistances& tableSource = speciesRoot ? G : gm;
    if (!geneRoot) {
      table = BipartitionMatrix(n);
      std::vector<int> l;
      (void)BipartitionTable(tableSource, table, l, n);
      source.table = &table;
      source.source = &tableSource;
    }

    // One candidate: i receives and j is cut, u is the end of j that loses the moved part, and s
    // and t pick the two clades. d6 and d10 are refitted path lengths between the old ends of i
    // and j; v and l hold the whole refitted tree.
    struct Best {
      int i, j, u, s, t, w, k, rf, p1, p2;
      double ls, Q, d6, d10;
      std::vector<std::int32_t> v;
      std::vector<double> l;
    };
    struct Kept {
      Best b;
      CladePair pair;
      int scan;
    };
    std::vector<Kept> kept;
    int H = 0;
    for (int round = 0; round < o.roundLimit; ++round) {
      // Distance 0 ends the rounds under either criterion, so a species tree that already has the
      // gene tree's splits yields no transfer.
      if (rfBest == 0) break;
      // The current tree's adjacency over 2n vertices and its closure.
      SquareDistances B(V);
      for (int x = 0; x <= V; ++x)
        for (int y = 0; y <= V; ++y) B[x][y] = kNoEdge;
      auto ev = [&](int e, int k) { return sv[2 * e - 2 + k]; };
      for (int e = 1; e <= E; ++e) B[ev(e, 0)][ev(e, 1)] = B[ev(e, 1)][ev(e, 0)] = sl[e - 1];
      // P is closed before any edge is split, so the constraint tests and the clade pairs see the
      // distances of the tree before the move.
      SquareDistances P(V);
      CloseTreeDistances(B, P, n);
      std::vector<SubtreeBlock> roundClades;
      const TreeAdjacency A = TreeAdjacency::FromEdges(sv, sl, E, 2 * n - 2);
      if (geneRoot) {
        LeafSetsRootedAtVertex(A, 2 * n - 2, n, roundClades);
      } else if (speciesRoot) {
        LeafSetsRootedOnEdge(A, rootA, rootB, n, roundClades);
      }
      // R is the vertex from which up and down are judged: the root leaf, one end of the species
      // root edge, or 0 when there is no root, which turns the ancestor test off.
      const int R = geneRoot ? n : (speciesRoot ? rootA : 0);
      const double tol = geneRoot ? 0.000005 : 0.00002;
      const int X = 2 * n - 1, Y = 2 * n;
      bool haveBest = false;
      Best best{};
      const int startRf = rfBest;
      for (int i = 1; i <= E; ++i) {
        const int ai = ev(i, 0), bi = ev(i, 1);
        const double li = sl[i - 1];
        // X takes the middle of edge i, and the direct edge goes so that paths run through X.
        B[X][ai] = B[ai][X] = B[X][bi] = B[bi][X] = li / 2;
        B[ai][bi] = B[bi][ai] = kNoEdge;
        for (int j = 1; j <= E; ++j) {
          const int aj = ev(j, 0), bj = ev(j, 1);
          // Edges with a common end are no candidates. In an unrooted tree of 4 leaves each of the
          // 4 pendant edges pairs only with the 2 of the other cherry, and the inner edge with
          // none, which leaves 8 ordered pairs.
          if (j == i || aj == ai || aj == bi || bj == ai || bj == bi) continue;
          // The rule is uneven on purpose of direction: an edge at the root vertex may receive a
          // subtree but is not cut, while the root leaf's own edge does neither.
          if (geneRoot && (aj == 2 * n - 2 || bj == 2 * n - 2 || aj == n || bj == n || ai == n || bi == n)) continue;
          auto isRoot = [&](int a, int b) { return (a == rootA && b == rootB) || (a == rootB && b == rootA); };
          if (speciesRoot && (isRoot(ai, bi) || isRoot(aj, bj))) continue;
          const double lj = sl[j - 1];
          B[Y][aj] = B[aj][Y] = B[Y][bj] = B[bj][Y] = lj / 2;
          B[aj][bj] = B[bj][aj] = kNoEdge;
          SquareDistances D(V);
          CloseTreeDistancesWithTransfer(B, D, n);
          bool skip = false;
          if (R != 0) {
            // Drops pairs where one split point lies on the path from R to the other, that is,
            // where one edge is above the other. With D[R][Y] = 2, D[Y][X] = 3 and D[R][X] = 5 the
            // difference is 0 and the pair is skipped.
            skip = std::abs(D[R][Y] + D[Y][X] - D[R][X]) < tol || std::abs(D[R][X] + D[X][Y] - D[R][Y]) < tol;
          }
          if (!skip) {
            int u, s, t, w = 0;
            if (R != 0) {
              // u is the end of j nearer to R, so cutting Y from it detaches the side away from
              // the root. s and t are the ends farther from rootA.
              u = D[bj][R] < D[aj][R] ? bj : aj;
              s = D[ai][rootA] > D[bi][rootA] ? ai : bi;
              t = D[aj][rootA] > D[bj][rootA] ? aj : bj;
            } else {
              // Without a root, direction comes from the two edges themselves: u and w are the
              // ends that face each other, t and s the ends that face away.
              u = D[aj][bi] < D[bj][bi] ? aj : bj;
              w = D[ai][bj] < D[bi][bj] ? ai : bi;
              s = w == ai ? bi : ai;
              t = u == aj ? bj : aj;
            }
            // y cut from u and linked to x; u moved by ApplyTransfer.
            SquareDistances Bc(V);
            // The cut goes into a copy because B still serves the other choices of j. The
            // zero-length link hangs the detached side at X.
            CopyMatrix(B, Bc, V);
            Bc[Y][u] = Bc[u][Y] = kNoEdge;
            Bc[X][Y] = Bc[Y][X] = 0.0;
            std::vector<std::int32_t> cv(sv.begin(), sv.begin() + 2 * E);
            std::vector<double> cl(sl.begin(), sl.begin() + E);
            int p1 = 0, p2 = 0;
            if (!ApplyTransfer(c_, Bc, cv, cl, u, ai, bi, i, j, p1, p2)) continue;
            SquareDistances Tout(n);
            (void)FitTree(c_, geneData, geneData, Tout, W, 100, cv, cl, true, n);
            double S = 0, Q = 0;
            LeastSquaresCriterion(geneData, Tout, W, n, 2 * N + 3, S, Q);
            const int r = rfOf(Tout);
            SquareDistances Br(2 * n - 2), Dr(2 * n - 2);
            for (int x = 0; x <= 2 * n - 2; ++x)
              for (int y = 0; y <= 2 * n - 2; ++y) Br[x][y] = kNoEdge;
            for (int e = 1; e <= E; ++e) Br[cv[2 * e - 2]][cv[2 * e - 1]] = Br[cv[2 * e - 1]][cv[2 * e - 2]] = cl[e - 1];
            CloseTreeDistances(Br, Dr, n);
            Best cand{i, j, u, s, t, w, 0, r, p1, p2, S, Q, Dr[ai][bi], Dr[aj][bj], cv, cl};
            std::vector<SubtreeBlock> candClades;
            auto cladesOf = [&]() -> const std::vector<SubtreeBlock>& {
              // With a root the clades belong to the round's tree and are shared by its
              // candidates. Without one they depend on the candidate, whose tree is then rooted on
              // the edge between u and w.
              if (R != 0) return roundClades;
              LeafSetsRootedOnEdge(TreeAdjacency::FromEdges(cv, cl, E, 2 * n - 2), u, w, n, candClades);
              return candClades;
            };
            if (o.multipleScenario) {
              // Compared with the starting tree, not with the best so far. Under Robinson-Foulds
              // an equal distance is enough; under least squares the sum must fall by more than
              // the tie.
              if ((!rf && S < lsStart - tie) || (rf && r <= rfStart)) {
                const std::vector<SubtreeBlock>& cl2 = cladesOf();
                kept.push_back(Kept{cand, Pair(cl2, s, t, P), static_cast<int>(kept.size())});
              }
            } else if ((rf && rfBest > 0 && r <= rfBest) || (!rf && S < lsBest - tie)) {
              bool better;
              ConstraintVerdict v;
              if (!o.subtreeConstraint) {
                // The first Robinson-Foulds winner must be strictly lower; after that an equal
                // distance wins if its sum is no worse within the tie. From a start of 4, a
                // candidate at 4 is refused, one at 2 is taken, and a later 2 is decided by S.
                better = (rf && r < rfBest) || (rf && r == rfBest && haveBest && S <= lsBest + tie) ||
                         (!rf && S < lsBest - tie);
              } else {
                if (geneRoot) {
                  const int sA = P[ai][n] > P[bi][n] ? ai : bi, tA = P[aj][n] > P[bj][n] ? aj : bj;
                  v = TestFormA(sA, tA, roundClades, P, source, n);
                } else if (speciesRoot) {
                  v = TestFormB(s, t, roundClades, P, source, n);
                } else {
                  v = TestFormC(s, t, u, cladesOf(), P, source, n);
                }
                better = v.passes;
                // At equal distance a rooted gene tree prefers the smaller k and only then the
                // smaller sum; the other forms just refuse a sum that is clearly larger.
                if (better && rf && haveBest && r == rfBest) {
                  if (geneRoot) {
                    if (v.k > best.k) better = false;
                    else if (v.k == best.k) better = S < lsBest - tie;
                  } else if (S > lsBest + tie) {
                    better = false;
                  }
                }
              }
              // A perfect match overrides a failed constraint. Nothing can replace it in this
              // round, as the outer test needs rfBest above 0.
              if (rf && r == 0) better = true;
              if (better) {
                haveBest = true;
                rfBest = r;
                lsBest = S;
                best = cand;
                best.k = v.k;
                if (H >= static_cast<int>(pool.size())) pool.resize(H + 1);
                Words(pool[H], cand, sv, true);
                // The candidate's clades go out of scope with it, so they are copied for the pair
                // built when the round ends.
                if (R == 0) bestClades_ = cladesOf();
              }
            }
          }
          B[Y][aj] = B[aj][Y] = B[Y][bj] = B[bj][Y] = kNoEdge;
          B[aj][bj] = B[bj][aj] = lj;
        }
        B[X][ai] = B[ai][X] = B[X][bi] = B[bi][X] = kNoEdge;
        B[ai][bi] = B[bi][ai] = li;
      }
      if (o.multipleScenario) break;
      // The constrained scan can hold a best that merely equals the starting distance, so a strict
      // gain is demanded here before the tree changes.
      const bool improves = haveBest && ((rf && startRf > 0 && rfBest < startRf) ||
                                         (!rf && lsBest < lsStart - 0.0000000001));
      if (!improves) break;
      out.clades.push_back(Pair(R != 0 ? roundClades : bestClades_, best.s, best.t, P));
      std::copy(best.v.begin(), best.v.end(), sv.begin());
      std::copy(best.l.begin(), best.l.end(), sl.begin());
      lsStart = lsBest = best.ls;
      if (geneRoot) {
        // The move may have changed what hangs from the root vertex, so its two neighbours other
        // than leaf n become the root edge's ends, smaller number first.
        std::vector<int> ends;
        for (int e = 1; e <= E; ++e) {
          if (sv[2 * e - 2] == 2 * n - 2 && sv[2 * e - 1] != n) ends.push_back(sv[2 * e - 1]);
          if (sv[2 * e - 1] == 2 * n - 2 && sv[2 * e - 2] != n) ends.push_back(sv[2 * e - 2]);
        }
        std::sort(ends.begin(), ends.end());
        rootA = ends[0];
        rootB = ends[1];
      } else if (speciesRoot) {
        // When u was an end of the root edge, its place goes to p1, or to p2 if p1 is already the
        // other end. With root edge 9-10, u = 9, p1 = 10 and p2 = 4, the new edge is 4-10.
        if (best.u == rootA) rootA = best.p1 != rootB ? best.p1 : best.p2;
        if (best.u == rootB) rootB = best.p1 != rootA ? best.p1 : best.p2;
      }
      ++H;
      if (!replicate) {
        // Entry H gets the tree after H transfers, so each record pairs a transfer with the tree
        // it starts from.
        pool.resize(H + 1);
        keepTree(pool[H], E);
        pool[H].movedVertex = best.u;
      }
    }
    if (o.multipleScenario) {
      H = static_cast<int>(kept.size());
      // Bubble sort of every kept record.
      for (bool exchanged = true; exchanged;) {
        exchanged = false;
        for (int m = 0; m + 1 <= H - 1; ++m) {
          const Best& a = kept[m].b;
          const Best& b = kept[m + 1].b;
          // Swapping only on strictly greater keeps equal candidates in scan order.
          if (rf ? a.rf > b.rf : a.ls > b.ls) {
            std::swap(kept[m], kept[m + 1]);
            exchanged = true;
          }
        }
      }
      // Under least squares, each run of sums within the tie of its first in scan order.
      for (int a = 0; !rf && a < H;) {
        // Closeness is measured from the first of the run, not from the neighbour. With a tie of
        // 0.1, the sums 1.00, 1.08 and 1.15 give one run of two, and 1.15 starts the next.
        int b = a + 1;
        while (b < H && kept[b].b.ls - kept[a].b.ls <= tie) ++b;
        std::sort(kept.begin() + a, kept.begin() + b, [](const Kept& x, const Kept& y) { return x.scan < y.scan; });
        a = b;
      }
      pool.assign(H + 1, TransferRecord{});
      // No transfer is applied in this mode, so the records all carry the same starting tree.
      keepTree(pool[0], E);
      for (int h = 0; h < H; ++h) {
        Words(pool[h], kept[h].b, sv, false);
        keepTree(pool[h + 1], E);
      }
    }
    // The clade pairs of the K' transfers delivered, main run and replicates alike.
    const int kp = KeptTransferCount(H, K, geneRoot, o.multipleScenario, rf);
    if (o.multipleScenario) {
      for (int m = 0; m < kp && m < H; ++m) out.clades.push_back(kept[m].pair);
    } else if (static_cast<int>(out.clades.size()) > kp) {
      out.clades.resize(kp);
    }
    if (!replicate) {
      pool.resize(std::max<std::size_t>(pool.size(), kp + 1));
      for (int m = 0; m <= kp; ++m) {
        TransferRecord r = pool[m];
        // Words puts the receiving edge first; the delivered record names the cut edge first.
        std::swap(r.edgeA1, r.edgeB1);
        std::swap(r.edgeA2, r.edgeB2);
        out.records.push_back(r);
      }
      // There is one record more than transfers kept, and its tree is the gene tree, in rooted
      // form if a gene root was used.
      TransferRecord& last = out.records[kp];
      if (geneRoot) {
        last.treeVertices.assign(gv.begin(), gv.begin() + 2 * E);
        last.treeLengths.assign(gl.begin(), gl.begin() + E);
        last.rootEdgeA = geneA;
        last.rootEdgeB = geneB;
      } else {
        last.treeVertices = geneCopyV;
        last.treeLengths = geneCopyL;
      }
      out.kept = kp;
      out.rootEdgeA = pool[0].rootEdgeA;
      out.rootEdgeB = pool[0].rootEdgeB;
    }
    out.speciesVertices.assign(sv.begin(), sv.begin() + 2 * E);
    out.speciesLengths.assign(sl.begin(), sl.begin() + E);
    c_.leafCount = N;
    return out;
  }

 private:
  // The path lengths among the leaves 1..n of an edge list, by the closure of its adjacency.
  static SquareDistances Closure(const std::vector<std::int32_t>& v, const std::vector<double>& l, int edges, int n) {
    SquareDistances B(2 * n - 2), D(2 * n - 2);
    for (int x = 0; x <= 2 * n - 2; ++x)
      for (int y = 0; y <= 2 * n - 2; ++y) B[x][y] = kNoEdge;
    for (int e = 1; e <= edges; ++e) B[v[2 * e - 2]][v[2 * e - 1]] = B[v[2 * e - 1]][v[2 * e - 2]] = l[e - 1];
    CloseTreeDistances(B, D, n);
    return D;
  }
  template <class C>
  void Words(TransferRecord& r, const C& b, const std::vector<std::int32_t>& sv, bool lengths) const {
    r.edgeA1 = sv[2 * b.i - 2];
    r.edgeA2 = sv[2 * b.i - 1];
    r.edgeB1 = sv[2 * b.j - 2];
    r.edgeB2 = sv[2 * b.j - 1];
    if (lengths) {
      r.lengthA = b.d6;
      r.attachA = b.d6 / 2;
      r.lengthB = b.d10;
      r.attachB = b.d10 / 2;
    }
    // A sum that is 0 but for rounding is 0.
    r.leastSquares = b.ls <= tie_ ? 0.0 : b.ls;
    r.criterion = b.ls <= tie_ ? zeroCriterion_ : b.Q;
    r.linkLength = 0.0;
    r.rfDistance = b.rf;
  }
  // Works on copies of the two clades, since filling and rounding their matrices would otherwise
  // alter blocks that other candidates share.
  static CladePair Pair(const std::vector<SubtreeBlock>& clades, int s, int t, const SquareDistances& P) {
    CladePair p{clades[s], clades[t]};
    for (SubtreeBlock* b : {&p.regraft, &p.moved}) {
      FillSubmatrix(*b, P);
      for (double& x : b->matrix) x = RoundedToSixDecimals(x);
    }
    return p;
  }
  HgtContext& c_;
  double tie_ = 0.0, zeroCriterion_ = 0.0;
  std::vector<SubtreeBlock> bestClades_;
};

}  // namespace kauri::testing
