// The pictures of the program: its icon and the toolbar buttons, painted here so that no image
// file is needed.
#pragma once

#include <QIcon>
#include <string_view>

namespace kauri::qt {

// The program's icon at the usual sizes.
[[nodiscard]] QIcon ProgramIcon();

// The picture of a toolbar button by the name that the command table gives it ("open",
// "tree", "zoom-in"...); a plain square for a name without a picture.
[[nodiscard]] QIcon CommandIcon(std::string_view name);

}  // namespace kauri::qt
