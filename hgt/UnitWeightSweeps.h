// The Gauss-Seidel sweeps of a unit-weight least-squares refit, as the engine's
// lsq::SweepUnitWeights forms them (each row from sums over the tree kept valid toward a focus that
// walks along the tree), with the walk worked out once for a topology and then replayed as a flat
// list of operations. The lengths are those of lsq::SweepUnitWeights to the bit.
#pragma once

#include <vector>

#include "engine/LeastSquares.h"

namespace kauri {

class UnitWeightSweeps {
 public:
  // Works out the operations of the sweeps over `tree`.
  void Plan(const lsq::EdgeTree& tree);
  // `sweeps` sweeps from `length` (tree.m lengths), none negative.
  void Run(const std::vector<double>& diagonal, const std::vector<double>& rhs, int sweeps,
           std::vector<double>& length);

  // The sweeps of several planned refits of the same size at once, their rows interleaved so that
  // the processor overlaps their chains of dependent sums; each gets the lengths Run would give.
  struct Lane {
    UnitWeightSweeps* plan;
    const std::vector<double>* diagonal;
    const std::vector<double>* rhs;
    std::vector<double>* length;
  };
  static void RunTogether(std::vector<Lane>& lanes, int sweeps);

 private:
  // sd[target] = (sd[a] + ca * len[ea]) + (sd[b] + cb * len[eb]); a row then sets
  // len[row] from that side sum and the far side.
  struct Op {
    int target, a, ea, b, eb;
    double ca, cb;
  };
  struct RowOp {
    int row, opBegin, opEnd;  // the link updates before the row, in ops_
    int a, ea, b, eb;         // the side sum at the focus
    double ca, cb, cFar, cNear;
    int farSide;
  };
  struct Sweep {
    std::vector<RowOp> rows;
  };
  bool PlanSweep(int& focus, Sweep& sweep);
  void LinkUpdate(int target, int x, int yEdge);
  void SideTerms(int x, int yEdge, int& a, int& ea, double& ca, int& b, int& eb, double& cb) const;

  const lsq::EdgeTree* tree_ = nullptr;
  int m_ = 0, V_ = 0, dummySide_ = 0, dummyEdge_ = 0;
  struct Link {
    int neighbour, edge, towardsMe, awayFromMe;
  };
  std::vector<int> degree_, parent_, parentLink_, depth_, visit_, down_;
  std::vector<Link> links_;
  std::vector<double> count_;
  std::vector<Op> ops_;
  Sweep first_, steady_;
  bool planned_ = false;
  std::vector<double> sd_, len_;
};

}  // namespace kauri
