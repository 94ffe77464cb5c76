// The path of an alignment as the linear-space aligners record it: 0 for one column of each side
// aligned, +k for k columns of the second side against gaps in the first, -k for k columns of the
// first against gaps in the second. An insertion that follows a deletion goes in front of it, and
// deletions in a row merge, so a path never ends "-k +k'".
#pragma once

#include <vector>

namespace kauri::alignment {

class PathRecorder {
 public:
  explicit PathRecorder(std::vector<int>& path) : path_(path) { path_.clear(); }
  // k columns of the second side opposite gaps; placed before a deletion that ends the path.
  void Insert(int k) {
    if (!path_.empty() && path_.back() < 0) {
      const int last = path_.back();
      path_.back() = k;
      path_.push_back(last);
    } else {
      path_.push_back(k);
    }
  }
  // k columns of the first side opposite gaps; merged into a deletion that ends the path.
  void Delete(int k) {
    if (!path_.empty() && path_.back() < 0)
      path_.back() -= k;
    else
      path_.push_back(-k);
  }
  void Pair() { path_.push_back(0); }
  // A single column of the first side against n columns of the second: paired with column
  // `column` (1..n), or set against a gap (0), its deletion recorded before the n insertions or
  // after them.
  void SingleColumn(int column, int n, bool delete_first) {
    if (column == 0) {
      if (delete_first) Delete(1);
      Insert(n);
      if (!delete_first) Delete(1);
      return;
    }
    if (column > 1) Insert(column - 1);
    Pair();
    if (column < n) Insert(n - column);
  }

 private:
  std::vector<int>& path_;
};

}  // namespace kauri::alignment
