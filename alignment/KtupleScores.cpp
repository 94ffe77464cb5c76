/*
 * Turns pairs of sequences into distances by chaining their shared short words.
 * score_all_pairs_ktuple first builds one word index per sequence and then hands out rows of pairs
 * to worker threads, where a KtupleScorer compares two finished indexes. Scoring takes two passes
 * over the matching words: the first counts them per diagonal to choose which diagonals to keep,
 * the second chains the matches on those diagonals into the best path. The indexes are only read
 * during scoring, while the scorer's tables are overwritten for every pair, so a scorer must not
 * be shared between threads.
 */
#include "alignment/KtupleScores.h"

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>
#include <string>

#include "alignment/ParallelTasks.h"

namespace kauri::alignment {

KtupleParameters ktuple_parameters(const EngineSettings& s, bool is_dna) {
  if (is_dna) return {s.ktuple_dna, s.window_dna, s.topdiags_dna, s.pairgap_dna};
  return {s.ktuple_protein, s.window_protein, s.topdiags_protein, s.pairgap_protein};
}

namespace {

constexpr int kNoDigit = -1;

// The digit of every residue code in a word code, kNoDigit where the code makes a word invalid.
using DigitTable = std::array<int, 256>;

// The table is a function-local static, so its initialisation runs once even when several indexing
// threads arrive together; afterwards it is only read.
const DigitTable& ProteinDigits() {
  static const DigitTable table = [] {
    DigitTable t;
    t.fill(kNoDigit);
    for (int c = 0; c <= max_residue_code; ++c) t[static_cast<std::size_t>(c)] = c;
    return t;
  }();
  return table;
}

// T and U share a digit, so a word spelled with either gets the same code and the two match each
// other.
const DigitTable& DnaDigits() {
  static const DigitTable table = [] {
    DigitTable t;
    t.fill(kNoDigit);
    const auto code = [](char c) { return static_cast<std::size_t>(residue_index(residue_alphabet, c)); };
    t[code('A')] = 0;
    t[code('C')] = 1;
    t[code('G')] = 2;
    t[code('T')] = 3;
    t[code('U')] = 3;
    return t;
  }();
  return table;
}

// A counting sort: the first pass codes the words and counts them, the second places their starts.
// A sequence shorter than ktuple runs neither loop and leaves an index without positions.
void IndexWords(KtupleIndex& index, const std::uint8_t* codes, int length, int ktuple, const DigitTable& digits,
                int base) {
  int words = 1;
  for (int j = 0; j < ktuple; ++j) words *= base;
  const auto size = static_cast<std::size_t>(std::max(length, 0)) + 1;
  index.code.assign(size, 0);
  index.first.assign(static_cast<std::size_t>(words) + 2, 0);
  for (int p = 1; p <= length - ktuple + 1; ++p) {
    // Codes start at 1 because 0 marks a position without a valid word. The first residue is the
    // lowest digit: for nucleotides "GA" gives 1 + 2 * 1 + 0 * 4 = 3.
    int c = 1;
    int weight = 1;
    bool valid = true;
    for (int j = 0; j < ktuple; ++j) {
      const int d = digits[codes[p + j]];
      if (d == kNoDigit) {
        valid = false;
        break;
      }
      c += d * weight;
      weight *= base;
    }
    if (!valid) continue;
    index.code[static_cast<std::size_t>(p)] = c;
    // Counted one slot higher, so that the running sum below turns first[c] into the number of
    // words with a code less than c, which is where the starts of c begin.
    ++index.first[static_cast<std::size_t>(c) + 1];
  }
  for (std::size_t c = 1; c < index.first.size(); ++c) index.first[c] += index.first[c - 1];
  index.positions.resize(static_cast<std::size_t>(index.first.back()));
  // A working copy of the begin offsets, since filling moves them forward while first must stay
  // intact. Going through p upwards keeps the starts of a word increasing, which the binary search
  // in score_pair_ktuple needs.
  std::vector<int> next(index.first.begin(), index.first.end() - 1);
  for (int p = 1; p <= length - ktuple + 1; ++p)
    if (const int c = index.code[static_cast<std::size_t>(p)]; c != 0)
      index.positions[static_cast<std::size_t>(next[static_cast<std::size_t>(c)]++)] = p;
}

// The quicksort of the diagonal counts; ranges whose top lies below `from` are left as they are.
void SortDiagonals(int* counts, int* numbers, int size, int from) {
  struct Range {
    int lo, hi;
  };
  std::vector<Range> stack;
  stack.push_back({1, size});
  const auto swap = [&](int a, int b) {
    std::swap(counts[a], counts[b]);
    std::swap(numbers[a], numbers[b]);
  };
  while (!stack.empty()) {
    Range& top = stack.back();
    const int lo = top.lo, hi = top.hi;
    // A range below `from` can be dropped unsorted: partitioning has already settled which entries
    // belong there, so the positions from `from` upwards no longer depend on it.
    if (lo >= hi || hi < from) {
      stack.pop_back();
      continue;
    }
    // The pivot stays at hi during the partition and stops the upward scan there. Both scans also
    // stop at counts equal to the pivot, so changing either comparison changes the order of ties
    // and with it the diagonals kept.
    const int pivot = counts[hi];
    int i = lo - 1, j = hi;
    while (i < j) {
      for (++i; counts[i] < pivot; ++i) {
      }
      for (--j; j > i && counts[j] > pivot; --j) {
      }
      if (i < j) swap(i, j);
    }
    swap(i, hi);
    // The smaller part goes on top, the larger one takes the range's place.
    if (i - lo < hi - i) {
      // `top` refers into the stack, so it must be assigned before push_back, which may
      // reallocate. Working on the smaller part first keeps the stack depth logarithmic.
      top = {i + 1, hi};
      stack.push_back({lo, i - 1});
    } else {
      top = {lo, i - 1};
      stack.push_back({i + 1, hi});
    }
  }
}

}  // namespace

void index_protein_ktuples(KtupleIndex& index, const std::uint8_t* codes, int length, int ktuple) {
  IndexWords(index, codes, length, ktuple, ProteinDigits(), 24);
}

void index_dna_ktuples(KtupleIndex& index, const std::uint8_t* codes, int length, int ktuple) {
  IndexWords(index, codes, length, ktuple, DnaDigits(), 4);
}

void sort_diagonals(int* counts, int* numbers, int size) { SortDiagonals(counts, numbers, size, 1); }

void sort_diagonals_from(int* counts, int* numbers, int size, int from) {
  SortDiagonals(counts, numbers, size, from);
}

KtupleScorer::KtupleScorer(const KtupleParameters& parameters, bool is_dna, int longest)
    : p_(parameters), is_dna_(is_dna) {
  const long long max_alignment_length = 2LL * std::max(longest, 0);
  // Four times the longest length, worked out in 64 bits and capped at the int maximum: 100
  // residues give a limit of 400.
  fragment_limit_ = static_cast<int>(std::min<long long>(2 * max_alignment_length, 2147483647LL));
  // Two sequences have at most 2 * longest - 1 diagonals, numbered from 1. The additional entry
  // keeps p1 + l2, the base of the counting pass, inside the table.
  const auto diagonals = 2 * static_cast<std::size_t>(std::max(longest, 0)) + 1;
  counts_.assign(diagonals, 0);
  numbers_.assign(diagonals, 0);
  flags_.assign(diagonals, 0);
}

void KtupleScorer::Index(KtupleIndex& index, const std::uint8_t* codes, int length) const {
  if (is_dna_)
    index_dna_ktuples(index, codes, length, p_.ktuple);
  else
    index_protein_ktuples(index, codes, length, p_.ktuple);
}

int KtupleScorer::score_pair_ktuple(const KtupleIndex& first, int l1, const KtupleIndex& second, int l2) {
  const int k = p_.ktuple;
  // Diagonal d = p1 - p2 + l2 runs from 1 (first residue against the last of the second sequence)
  // to l1 + l2 - 1.
  const int diagonals = l1 + l2 - 1;
  int* count = counts_.data();
  int* number = numbers_.data();
  std::uint8_t* flag = flags_.data();
  fragments_.clear();
  if (diagonals < 1) return 0;
  for (int d = 1; d <= diagonals; ++d) {
    count[d] = 0;
    number[d] = d;
    flag[d] = 0;
  }
  const int* code1 = first.code.data();
  const int* start2 = second.first.data();
  const int* pos2 = second.positions.data();

  // Every pair of equal words adds one to its diagonal (the order of the additions is free).
  for (int p1 = 1; p1 <= l1 - k + 1; ++p1) {
    const int c = code1[p1];
    if (c == 0) continue;
    // row[-p2] is count[p1 - p2 + l2], the diagonal of the match.
    int* row = count + p1 + l2;
    const int* q = pos2 + start2[c];
    const int* const end = pos2 + start2[c + 1];
    for (; q != end; ++q) ++row[-*q];
  }

  // The best diagonals and their neighbours, kept as ranges of diagonal numbers.
  const int from = std::max(1, diagonals - p_.topdiags + 1);
  sort_diagonals_from(count, number, diagonals, from);
  for (int t = diagonals; t >= from; --t) {
    // With few matches the top positions can include diagonals without any word; these must not
    // bring in their neighbours.
    if (count[t] <= 0) continue;
    const int pos = number[t];
    const int lo = std::max(1, pos - p_.window), hi = std::min(diagonals, pos + p_.window);
    for (int d = lo; d <= hi; ++d) flag[d] = 1;
  }
  ranges_.clear();
  for (int d = 1; d <= diagonals; ++d) {
    if (flag[d] == 0) continue;
    int e = d;
    while (e < diagonals && flag[e + 1] != 0) ++e;
    ranges_.push_back(d);
    ranges_.push_back(e);
    d = e;
  }
  // From here on count[d] is the latest fragment stored on diagonal d.
  for (int d = 1; d <= diagonals; ++d) count[d] = 0;

  const FragmentTable& frags = fragments_;
  // The score of extending fragment f along its diagonal to a match starting at p1.
  const auto extend = [&](int f, int p1) {
    const FragmentTable::Row& r = frags[f];
    // Overlapping words add only the residues not yet counted. With k = 2 and a fragment at 5
    // scoring 2, a match at 6 gives 3 and one at 7 gives 4.
    return p1 > r.pos1 + k - 1 ? r.score + k : r.score + (p1 - r.pos1);
  };
  int stored = 0;
  for (int p1 = 1; p1 <= l1 - k + 1; ++p1) {
    const int c = code1[p1];
    if (c == 0) continue;
    const int* begin = pos2 + start2[c];
    const int* end = pos2 + start2[c + 1];
    // The starts of c in the second sequence from the last to the first, flagged diagonals only:
    // increasing diagonals are decreasing positions.
    for (std::size_t r = 0; r < ranges_.size(); r += 2) {
      // Since p2 = p1 + l2 - d, the highest diagonal of the range gives the lowest position.
      const int low = p1 + l2 - ranges_[r + 1], high = p1 + l2 - ranges_[r];
      const int* q = std::upper_bound(begin, end, high);
      while (q != begin && *(q - 1) >= low) {
        const int p2 = *--q;
        const int d = p1 - p2 + l2;
        int score = k;
        int predecessor = 0;
        // The list descends by score, so the first fragment that can precede the match is the best
        // one, and the search ends there. Without one the match starts a path of its own with
        // score k.
        for (int f = frags.head(); f != 0; f = frags[f].next) {
          const FragmentTable::Row& row = frags[f];
          if (!fragment_precedes(p1, p2, row.pos1, row.pos2, k)) continue;
          if (p1 - p2 == row.pos1 - row.pos2) {
            score = extend(f, p1);
            predecessor = f;
          } else {
            const int latest = count[d];
            const int same = latest == 0 ? k : extend(latest, p1);
            const int jump = row.score - p_.pairgap + k;
            // A change of diagonal must score strictly more than staying. With k = 1 and pairgap
            // 3, jumping from a score of 6 gives 4, which loses to extending a latest fragment of
            // score 4 to 5. If the diagonal has no fragment yet, staying means a new path with
            // predecessor 0.
            if (jump > same) {
              score = jump;
              predecessor = f;
            } else {
              score = same;
              predecessor = latest;
            }
          }
          break;
        }
        if (++stored >= fragment_limit_) return frags.best_score();  // a full table: the best so far stands
        // `stored` equals the row number insert_fragment is about to use, because the table was
        // cleared at the start and both grow by one per match.
        count[d] = stored;
        fragments_.insert_fragment(score, p1, p2, predecessor);
      }
    }
  }
  return frags.best_score();
}

double KtupleScorer::Distance(const KtupleIndex& first, int l1, const KtupleIndex& second, int l2) {
  const int score = score_pair_ktuple(first, l1, second, l2);
  // Also keeps an empty sequence away from the division, as it has no words and scores 0.
  // Otherwise a score of 30 with lengths 40 and 50 is 75 percent, a distance of 0.25.
  if (score == 0) return 1.0;
  const double percent = static_cast<double>(score) / static_cast<double>(std::min(l1, l2)) * 100.0;
  return (100.0 - percent) / 100.0;
}

bool score_all_pairs_ktuple(AlignmentState& state, int istart, int iend, int jstart, int jend) {
  const KtupleParameters p = ktuple_parameters(state.context.settings, state.context.is_dna);
  if (p.ktuple < 1 || p.ktuple > 2) {
    ReplaceWithError(state.report, "The k-tuple size must be 1 or 2.");
    return false;
  }
  SequenceSet& set = state.sequences;
  const int n = state.seq_count;
  // The last sequence has no partner after it, so rows end at n - 1; with fewer than two sequences
  // nothing is left to do.
  const int first = std::max(istart + 1, 1), last = std::min(iend, n - 1);
  if (first > last) return true;
  // The lengths as read: the aligner rewrites the sequences, and with them any length kept.
  int longest = 0;
  for (int s = 1; s <= n; ++s) longest = std::max(longest, set.seq_lengths[s]);
  try {
    std::vector<double*> rows(static_cast<std::size_t>(n) + 1);
    for (int s = 1; s <= n; ++s) rows[static_cast<std::size_t>(s)] = set.tmat[s];
    const bool is_dna = state.context.is_dna;
    const int threads = state.context.threads;
    // Every sequence's words once, then the pairs, row by row.
    const int last_j = std::min(jend, n);
    std::vector<KtupleIndex> index(static_cast<std::size_t>(n) + 1);
    // Index uses only the word length and residue type, so one scorer with minimal tables serves
    // all threads.
    const KtupleScorer indexer(p, is_dna, 0);
    RunTasks(n, threads, [&](const NextTask& next) {
      for (int t = 0; next(t);)
        indexer.Index(index[static_cast<std::size_t>(t) + 1], set.seq_codes[static_cast<std::size_t>(t) + 1].data(),
                      set.seq_lengths[static_cast<std::size_t>(t) + 1]);
    });
    RunTasks(last - first + 1, threads, [&](const NextTask& next) {
      KtupleScorer scorer(p, is_dna, longest);
      // Cancellation is checked between rows. A cancelled run still returns true, with the
      // remaining distances not written.
      for (int t = 0; !state.Cancelled() && next(t);) {
        const int i = first + t;
        const int l1 = set.seq_lengths[i];
        for (int j = std::max(i + 1, jstart + 2); j <= last_j; ++j) {
          const double distance = scorer.Distance(index[static_cast<std::size_t>(i)], l1,
                                                  index[static_cast<std::size_t>(j)], set.seq_lengths[j]);
          // A pair belongs to one row task only, so these two cells are written by a single thread
          // and need no lock.
          rows[static_cast<std::size_t>(i)][j] = distance;
          rows[static_cast<std::size_t>(j)][i] = distance;
        }
        // Progress is counted in pairs, not rows, since later rows are shorter; the bound at 0
        // covers a row whose column range is empty.
        state.Advance(std::max(last_j - std::max(i + 1, jstart + 2) + 1, 0));
      }
    });
  } catch (const std::bad_alloc&) {
    ReplaceWithError(state.report, kOutOfMemory);
    return false;
  } catch (const std::length_error&) {
    ReplaceWithError(state.report, kOutOfMemory);
    return false;
  }
  return true;
}

}  // namespace kauri::alignment
