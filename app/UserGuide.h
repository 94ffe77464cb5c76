// The user guide that ships with the program: one HTML page, built into the program from
// app/help/UserGuide.html, shown by Help Topics.
#pragma once

#include <string_view>

namespace kauri {

// The whole page; its links within the page are "#name" anchors.
[[nodiscard]] std::string_view UserGuideHtml();

}  // namespace kauri
