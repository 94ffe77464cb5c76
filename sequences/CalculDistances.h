// The PHYLIP sequence reader, the nine distance models and the distance-matrix file.
// ComputeModelDistances picks the model from its command number and the data type the reader
// found. Pairs are computed in parallel when there are enough of them (one set of threads for
// every step of the object's computations); every cell depends on its pair only, so the matrix
// is the same for any number of threads.
#pragma once

#include <array>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "platform/Ui.h"
#include "sequences/AlignedSequences.h"
#include "sequences/SitePlanes.h"

namespace kauri {

class CProgressDlg;
struct EngineContext;

class CCalculDistances {
 public:
  // Messages go to `ui`; `threads` <= 0 uses every processor (or KAURI_THREADS). With a run,
  // the reading and the models look at its window as they go (see sites::Workers).
  explicit CCalculDistances(Ui& ui, int threads = 0, EngineContext* run = nullptr)
      : m_ui(ui), m_threads(threads), m_workers(threads, run) {}
  virtual ~CCalculDistances() = default;

  // Reads n objects of `length` sites from `in`, positioned just after the second count of the
  // first line; the rest of that line (a blank, a tab, an option letter) is passed over, and the
  // first name starts on the next line. With length 0 it reads a named square matrix into
  // data.matrix instead. The nucleotide flag (set to true by the caller) becomes false for protein
  // data: the data are nucleotides when every letter is a base (A, C, G, T, U) or an ambiguity
  // code (B, D, H, K, M, N, R, S, V, W, Y) and, of the letters other than N ('-' and '?' aside
  // too), the codes B, D, H, K, M, R, S, V, W, Y make no more than a tenth (the bases the rest).
  // With typeGiven the flag as passed is the data type (a replicate of data already read). Sites
  // are stored as read. Returns 0 when read, -1 when refused after showing why. Warnings (model
  // 32887 only) are not shown when quiet.
  int ReadPhylipSequences(std::istream& in, AlignedSequences& data, int n, int length, bool& nucleotide,
                          int model, bool quiet, bool typeGiven = false);

  // Releases every buffer of a reading.
  static void FreeMatrices(AlignedSequences& data);

  // The models: each fills rows and columns 1..n of `matrix`, zero diagonal, symmetric,
  // UndefinedDistance where the pair has no value.
  void UncorrectedDistances(const std::vector<std::string>& seq, SquareDistances& matrix, int n, int length,
                            double penalty);
  void UncorrectedDistancesProt(const std::vector<std::string>& seq, SquareDistances& matrix, int n, int length,
                                double penalty);
  void JukesCantorDistances(const std::vector<std::string>& seq, SquareDistances& matrix, int n, int length,
                            double penalty);
  void JukesCantorDistancesProt(const std::vector<std::string>& seq, SquareDistances& matrix, int n, int length,
                                double penalty);
  void TajimaNeiDistances(const std::vector<std::string>& seq, SquareDistances& matrix, int n, int length);
  void Kimura2pDistances(const std::vector<std::string>& seq, SquareDistances& matrix, int n, int length);
  void TamuraDistances(const std::vector<std::string>& seq, SquareDistances& matrix, int n, int length);
  // a = -1.0 estimates a per pair. Returns 0, or -1 after "Insufficient memory capacity.".
  int JinNeiGammaDistances(const std::vector<std::string>& seq, SquareDistances& matrix, int n, int length,
                           double a);
  void KimuraProteinDistances(const std::vector<std::string>& seq, SquareDistances& matrix, int n, int length);
  // LogDet of each pair over the sites where both sequences hold a base (A, C, G, T or U), the
  // base counts taken from the same sites.
  void LogDetDistances(const std::vector<std::string>& seq, SquareDistances& matrix, int n, int length);
  // The two messages about an impossible transition/transversion ratio are not shown when quiet.
  void F84Distances(const std::vector<std::string>& seq, SquareDistances& matrix, int n, int length,
                    bool quiet = false);

  // ln(det F) of a 4 x 4 matrix (rows and columns 1..4, overwritten), or -1.0 when the
  // determinant is not positive. Rows are exchanged only where a pivot is 0.
  static double LogDetLogDeterminant(std::array<std::array<double, 5>, 5>& F);

  struct F84Values {
    double fA = 0, fC = 0, fG = 0, fT = 0, R = 0, Y = 0;
    double fAR = 0, fCY = 0, fGR = 0, fTY = 0;
    double ttratio = 2.0, xv = 0, fracchange = 0;
  };
  // The base frequencies and constants of F84 for the whole data set; shows the two ratio
  // messages unless quiet.
  F84Values F84Parameters(const std::vector<std::string>& seq, int n, int length, bool quiet);

  // Writes the matrix file: the count, then per object its name and n cells ("%.6f " or
  // "-99      " for UndefinedDistance and for any value that is not a number). The file is
  // written beside its final name and renamed over it when complete. Returns false when it
  // could not be created or written (the target is then left as it was), `error` the system's
  // reason.
  [[nodiscard]] static bool WriteMatrix(const AlignedSequences& data, int n, const std::string& path,
                                        std::string& error);

  [[nodiscard]] int threads() const { return m_threads; }
  [[nodiscard]] sites::Workers& workers() { return m_workers; }
  [[nodiscard]] Ui& ui() { return m_ui; }

 private:
  Ui& m_ui;
  int m_threads;
  sites::Workers m_workers;
};

// Fills data.matrix under model `model` (32887..32895). missingMode 1 ignores missing bases,
// 0 estimates them (Jukes-Cantor and Kimura 2-parameter on nucleotides); a = -1.0 estimates a.
// In nucleotide data an ambiguity code is a missing base: it becomes '?' in data.sequences
// before any model runs. With length 0 the matrix read in place of sequences is kept as it is.
// Returns 0; or -1 after a message, with the buffers released (model not applicable, memory). A
// nucleotide model refused on proteins says why on a second line: the share of the ambiguity
// codes when the data hold only bases and codes, otherwise the first letter of the data that is no
// base (nor N) and its object.
int ComputeModelDistances(CCalculDistances& calc, AlignedSequences& data, int n, int length, int model,
                          bool nucleotide, int missingMode, double penalty, double a, bool quiet = false);

// Whether the distances of n sequences of `length` sites under `model`, reading included, are
// work enough (a second or so on a slow machine) to be shown in a progress window with a Cancel
// button. It goes by the sizes alone, so the same file always gets the same windows.
[[nodiscard]] bool DistancesTakeLong(int n, int length, int model);
// The title of that window.
inline constexpr const char* kDistancesProgressTitle = "Computation in progress. Distances running...";
// That window, opened as the window of `run`, when DistancesTakeLong; null otherwise.
[[nodiscard]] std::unique_ptr<CProgressDlg> OpenDistancesProgress(Ui& ui, EngineContext& run, int n, int length,
                                                                  int model);

// Reads the two counts of a sequence file's first line, `in` at the start of the file (a
// byte-order mark there is passed over). Refuses, with a message, a line that is not two integers,
// n below 1, a negative length, and counts that the rest of the file cannot hold. Returns 0 or -1.
int ReadSequenceCounts(std::istream& in, int& n, int& length, Ui& ui);

}  // namespace kauri
