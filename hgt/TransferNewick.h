// What the complete-transfer method reads and hands on between its steps: the replicate gene trees
// (one Newick string after another, each read into an edge list whose first vertex is the group's),
// the gene matrix put into the species order by name, the rounding of a value written with six
// decimals and read back, and the integer-to-text conversion of the reduction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/DataForms.h"

namespace kauri {

// A tree as the transfer reader delivers it: edge k joins vertices[2k-2] (the group's vertex) and
// vertices[2k-1] (the member), length lengths[k-1]; leaf i is named names[i-1].
struct TransferNewickTree {
  int n = 0;
  std::vector<std::int32_t> vertices;
  std::vector<double> lengths;
  std::vector<std::string> names;
};

// Copies from `input` the characters up to and including the next ';' (one in a quoted name or in
// a comment does not count), line breaks left out, into `text`, and moves `input` past them. 0 when
// a ';' was copied, or when a quote that opens a name is not closed on its line (the string ends
// at that line's end: the reader refuses it, and the next line is the next string's); -1 when the
// input ended first (`text` then holds what was left, and `input` is empty).
[[nodiscard]] int CopyNextNewick(std::string_view& input, std::string& text);

// Reads one Newick string: the checks of the tree reader in their order (blanks only, no line
// break, may stand before the first '('; names of up to 50 characters, quoted names read as the
// tree reader reads them), then the reduction; only an unrooted binary tree is taken. Returns 0 and
// fills `tree`, or -1 with the reason, on one line, and `tree` untouched.
[[nodiscard]] int ReadNewickText(std::string_view text, TransferNewickTree& tree, std::string& reason);
// The same from a file, a byte-order mark at its start passed over; one that cannot be opened
// gives "\n<path>:Open Failed....".
[[nodiscard]] int ReadNewickFile(const std::string& path, TransferNewickTree& tree, std::string& reason);

// Rewrites the first n rows and columns of the gene matrix G (gene order) into the species order:
// species i takes the last gene of the same name, and the gene names become the species names.
// False, with nothing changed and `missing` set to it, when a species name is carried by no gene.
[[nodiscard]] bool MatchGeneNames(SquareDistances& G, std::vector<std::string>& geneNames,
                                  const std::vector<std::string>& speciesNames, int n, std::string& missing);

// A value as it comes back from text written with six decimals ("%lf") and read again.
[[nodiscard]] double RoundedToSixDecimals(double value);

// Writes the digits of `value` in `radix` (2 to 36, letters from 'a' above 9) and a terminator into
// `buffer` (room for 34 characters) and returns it; only radix 10 writes a minus sign, other radixes
// write the digits of the value read as unsigned. Another radix writes the empty text.
char* itoa(int value, char* buffer, int radix);

}  // namespace kauri
