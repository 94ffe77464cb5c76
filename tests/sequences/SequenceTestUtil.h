// Helpers of the sequence tests: reading a PHYLIP text held in a string, and building the
// buffers of a reading straight from sequences.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "platform/RecordingUi.h"
#include "sequences/CalculDistances.h"

namespace kauri::test {

struct Reading {
  int result = -1;
  bool nucleotide = true;
  AlignedSequences data;
};

// The counts, then the reader, as the callers do.
inline Reading ReadText(const std::string& text, int model, bool quiet, RecordingUi& ui) {
  Reading r;
  std::istringstream in(text);
  int n = 0, length = 0;
  if (ReadSequenceCounts(in, n, length, ui) != 0) return r;
  if (!r.data.Allocate(n, length)) return r;
  CCalculDistances calc(ui, 1);
  r.result = calc.ReadPhylipSequences(in, r.data, n, length, r.nucleotide, model, quiet);
  return r;
}

// Buffers holding the given sequences (all of one length) under names s1, s2...
inline AlignedSequences Buffers(const std::vector<std::string>& seqs) {
  AlignedSequences d;
  const int n = static_cast<int>(seqs.size());
  const int length = n > 0 ? static_cast<int>(seqs[0].size()) : 0;
  if (!d.Allocate(n, length)) return d;
  for (int i = 1; i <= n; ++i) {
    d.names[i] = std::to_string(i);
    d.names[i].insert(d.names[i].begin(), 's');
    d.sequences[i] = seqs[i - 1];
    d.sequences[i].insert(d.sequences[i].begin(), ' ');
  }
  return d;
}

}  // namespace kauri::test
