// Vectorised scans of one matrix row for the pair searches of the agglomerative methods. Each
// kernel computes exactly the scalar expression it names, element by element, so its results
// are those of the plain loop; only the minimum is taken wider.
#pragma once

namespace kauri::kernels {

// min over b in [from, to) of rm2 * row[b] + (ca - S[b])   (Neighbor Joining)
double MinNjRow(const double* row, const double* S, int from, int to, double rm2, double ca);

// min over b in [from, to) of (rm2 * row[b] - sa) - S[b]   (UNJ)
double MinUnjRow(const double* row, const double* S, int from, int to, double rm2, double sa);

// min over y in [0, count) of ((rm2 * row[y] - sx) - S[y]) in single precision   (BioNJ);
// S holds -infinity for removed slots so that they never win.
float MinBioNjRow(const float* row, const float* S, int count, float rm2, float sx);

// Number of l in [from, to) with ((aik + rj[l]) - mij) - rk[l] >= 0 and ((ri[l] + ajk) - mij) - rk[l] >= 0
// (the quartet test of ADDTREE).
int CountQuartets(const double* ri, const double* rj, const double* rk, int from, int to, double aik, double ajk,
                  double mij);

// The Gauss-Seidel sweeps of kSweepLanes dense systems of m unknowns side by side, each lane the
// sweeps of its own system with the scalar operations in their order: A[(k m + j) L + g],
// rhs[k L + g], length[k L + g] for lane g. A row whose diagonal is 0 keeps its length; a
// negative length becomes 0.
inline constexpr int kSweepLanes = 8;
void SweepDenseLanes(const double* A, const double* rhs, int m, int sweeps, double* length);

}  // namespace kauri::kernels
