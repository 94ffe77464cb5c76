// The alignment engine's settings: one set for the whole program, started at the defaults and
// changed only through the "Multiple Alignment" dialog. Several values exist three times: a DNA
// value, a protein value and the active value that the stages read, copied from one of the
// other two by the type of the sequences last read.
#pragma once

#include <string>

namespace kauri::alignment {

// A substitution matrix as the settings name it: "blosum", "pam", "gonnet", "id" (protein) or
// "iub", "identity" (DNA) select built-in tables, any other name is the path of a user matrix
// already loaded. The menu number only tells the dialog which radio button to show
// (protein: 1 blosum, 2 pam, 3 gonnet, 4 id, 5 user file; DNA: 1 iub, 2 identity, 3 user file).
struct MatrixChoice {
  std::string name;
  int menu = 0;
};

enum class PairwiseScore { Percent, Absolute };
enum class OutputOrder { Aligned, Input };

struct EngineSettings {
  std::string infile;
  std::string outfile;

  bool output_aln = true;
  bool output_phylip = false;
  bool output_gcg = false;
  bool output_nbrf = false;
  bool output_gde = false;
  bool output_nexus = false;
  bool output_fasta = false;

  // Fast (k-tuple) pairwise scores when true, full pairwise alignments otherwise.
  bool quicktree = false;

  int ktuple = 1, ktuple_dna = 2, ktuple_protein = 1;
  int window = 5, window_dna = 4, window_protein = 5;
  int pairgap = 3, pairgap_dna = 5, pairgap_protein = 3;
  int topdiags = 5, topdiags_dna = 4, topdiags_protein = 5;
  PairwiseScore score = PairwiseScore::Percent;

  std::string pwmatrix = "gonnet";
  std::string pwdnamatrix = "iub";
  float pwgapopen = 10.0f, pwgapopen_dna = 15.0f, pwgapopen_protein = 10.0f;
  float pwgapext = 0.1f, pwgapext_dna = 6.66f, pwgapext_protein = 0.1f;

  float gapopen = 10.0f, gapopen_dna = 15.0f, gapopen_protein = 10.0f;
  float gapext = 0.2f, gapext_dna = 6.66f, gapext_protein = 0.2f;
  MatrixChoice matrix{"gonnet", 3};
  MatrixChoice dnamatrix{"iub", 1};
  bool negative = false;
  float transweight = 0.5f;
  int maxdiv = 30;  // percent

  bool noweights = false;
  OutputOrder outorder = OutputOrder::Aligned;
  int gapdist = 4;
  std::string hgapresidues = "GPSNDQEKR";
  bool nopgap = false;
  bool nohgap = false;
  bool novgap = true;
  bool endgaps = true;
};

// Copies the DNA or the protein value into the active one: gapopen and gapext (after a read).
void activate_gap_values(EngineSettings& settings, bool is_dna);
// The six values that the dialog shows: gapopen, gapext, ktuple, window, topdiags, pairgap.
void activate_dialog_values(EngineSettings& settings, bool is_dna);
// All eight: the six above and pwgapopen, pwgapext (before a run's pairwise stage).
void activate_all_values(EngineSettings& settings, bool is_dna);

}  // namespace kauri::alignment
