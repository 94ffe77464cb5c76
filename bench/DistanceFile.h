// A minimal reader of square distance matrices in the relaxed PHYLIP layout: the object count,
// then per object a name and its n distances (whitespace separated, lines may wrap, either line
// ending, the last line ended or not, a byte-order mark at the start of the file or of a line passed
// over, the count alone on its line). Used by the
// command-line tree builder of the benchmarks; it reads the file a block at a time, so that only
// the packed matrix is held. A pipe is read once, like a file; an item longer than its bound
// (kMaxNameBytes for a name, kMaxItemBytes otherwise) is refused.
#pragma once

#include <string>
#include <vector>

#include "engine/DataForms.h"

namespace kauri::bench {

struct DistanceFile {
  std::vector<std::string> names;  // names[0] is object 1
  LargeBuffer<double> packed;      // the packed upper triangle, element 0 holds n
  int n = 0;
  // Largest |d(i,j) - d(j,i)| met while reading; the upper triangle is the one kept.
  double asymmetry = 0.0;
};

// Reads `path` into `out`. Returns an empty string on success, otherwise a message that names the
// line and the item at fault.
[[nodiscard]] std::string ReadDistanceFile(const std::string& path, DistanceFile& out);

// ReadDistanceFile for a program that builds a tree: on failure, or with fewer than two objects,
// prints "program: path: message" to stderr and returns false.
[[nodiscard]] bool LoadTreeInput(const char* program, const std::string& path, DistanceFile& out);

// Whether the matrix of `file` read from `path` holds no missing value (-99), which a method would
// take as a distance of 0 (other negative values are taken as 0, as the methods take them); false
// after "program: path: " and the first missing pair on stderr.
[[nodiscard]] bool CompleteTreeInput(const char* program, const std::string& path, const DistanceFile& file);

}  // namespace kauri::bench
