// The checks that the transfer commands make of a species and a gene matrix before a run, with
// their messages; the command-line driver of the complete-transfer search makes the same.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

namespace kauri {

inline constexpr const char* kTransferSizesDiffer = "The size of species and gene data are different";
inline constexpr const char* kTransferNamesDiffer = "Object names are different for species and gene data";
inline constexpr const char* kTransferIncompleteData =
    "Horizontal gene transfers need complete species and gene matrices: a missing (-99) or negative value was "
    "found. Computation is not possible.";
inline constexpr const char* kTransferIdenticalTopologies =
    "The topologies of the Species and Gene trees are identical. No Horizontal Gene Transfers are indicated";

// The first name that occurs a second time in `names`, or none.
[[nodiscard]] inline const std::string* DuplicatedName(const std::vector<std::string>& names) {
  std::unordered_set<std::string> seen;
  for (const std::string& name : names)
    if (!seen.insert(name).second) return &name;
  return nullptr;
}

// The refusal of data in which two objects have the same name; `data` is "species" or "gene".
[[nodiscard]] inline std::string DuplicatedNameMessage(const std::string& name, const char* data) {
  return "The name \"" + name + "\" occurs more than once in the " + data +
         " data: the transfer methods need each species named once.";
}

// Every value of a packed matrix (element 0 holds n) at least 0: no missing value (-99), no
// negative one, no value that is not a number.
[[nodiscard]] inline bool CompleteAndNonNegative(std::span<const double> packed) {
  for (std::size_t k = 1; k < packed.size(); ++k)
    if (!(packed[k] >= 0.0)) return false;
  return true;
}

}  // namespace kauri
