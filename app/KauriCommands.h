// The program's command table: every command with its texts, the three menu bars (no document,
// computation document, matrix grid), toolbar 128 and the keyboard accelerators.
#pragma once

#include <array>
#include <string_view>

#include "platform/Commands.h"

namespace kauri {

// The names of the eight ColorIndex values, in index order.
inline constexpr std::array<std::string_view, 8> kColorNames = {"Black", "Blue",    "Green",  "Cyan",
                                                                "Red",   "Magenta", "Yellow", "White"};

// The table, built once; it never changes while the program runs.
[[nodiscard]] const CommandTable& KauriCommandTable();

}  // namespace kauri
