// How the alignment engine codes residues: one small integer per position, the letter's place in
// residue_alphabet, with codes of their own for gaps and the end of a sequence; the orders of the
// substitution tables and their cross-references to those codes; the character map that decides
// which characters of a sequence file are residues.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kauri::alignment {

struct EngineReport;

inline constexpr std::string_view residue_alphabet = "ABCDEFGHIKLMNPQRSTUVWXYZ-";
inline constexpr std::string_view protein_matrix_order = "ABCDEFGHIKLMNPQRSTVWXYZ";
inline constexpr std::string_view nucleic_matrix_order = "ABCDGHKMNRSTUVWXY";

inline constexpr int max_residue_code = 23;  // codes 0..23 are residues proper; 24 is '-'
inline constexpr int inserted_gap_code = 30;  // a gap put in by the aligner
inline constexpr int input_gap_code = 31;     // a gap read from the input ('-')
inline constexpr int sequence_end_code = 253;

// For each position of a table's residue order, the code of its letter, or -1.
using CodeXref = std::array<std::int16_t, 32>;

// 128 entries: the upper-case residue letter a 7-bit character stands for ('-' for '-'), or 0.
using ResidueCharMap = std::array<char, 128>;

struct ResidueTables {
  CodeXref protein_code_xref{};
  CodeXref nucleic_code_xref{};
  ResidueCharMap residue_char_map{};
};

// Fills both cross-references from the orders (-1 after an order's end). A letter of an order that
// is not in residue_alphabet is reported (it never is with the orders above).
void build_residue_index(ResidueTables& tables, EngineReport& report);
// Fills residue_char_map: each letter of residue_alphabet and its lower-case form map to it.
void build_residue_lowercase_map(ResidueTables& tables);

// The position of `c` in `text`, or -1.
[[nodiscard]] int residue_index(std::string_view text, char c);

// The residue letter a character stands for under `map`, or 0 (codes 128 and above are none).
[[nodiscard]] inline char ResidueLetter(const ResidueCharMap& map, char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 128 ? map[u] : '\0';
}

}  // namespace kauri::alignment
