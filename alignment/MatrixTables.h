// The built-in substitution tables of the alignment engine, each the lower triangle of a
// symmetric matrix over a residue order, row by row, diagonal included: letters i >= j of the
// order are value i(i+1)/2 + j. expand_score_matrix turns one into a working score matrix.
#pragma once

#include <array>
#include <cstdint>

namespace kauri::alignment {

// Over protein_matrix_order (23 letters).
using ProteinTable = std::array<std::int16_t, 23 * 24 / 2>;
// Over nucleic_matrix_order (17 letters).
using NucleicTable = std::array<std::int16_t, 17 * 18 / 2>;

extern const ProteinTable blosum30_table;
extern const ProteinTable blosum40_table;
extern const ProteinTable blosum45_table;
extern const ProteinTable blosum62x2_table;
extern const ProteinTable blosum80_table;
extern const ProteinTable pam20_table;
extern const ProteinTable pam60_table;
extern const ProteinTable pam120_table;
extern const ProteinTable pam350_table;
extern const ProteinTable gonnet40_table;
extern const ProteinTable gonnet80_table;
extern const ProteinTable gonnet120_table;
extern const ProteinTable gonnet160_table;
extern const ProteinTable gonnet250_table;
extern const ProteinTable gonnet300_table;
extern const ProteinTable gonnet350_table;
// 10 on the diagonal (B, Z and X included), 0 elsewhere.
extern const ProteinTable identity_table;

// 10 when the IUB base sets of the two letters share a base, -9 otherwise (U counts as T; N and X
// are any base).
extern const NucleicTable iub_dna_table;
// 10 when both letters are the same one of A, C, G, T, U; 0 otherwise.
extern const NucleicTable identity_dna_table;

}  // namespace kauri::alignment
