#include "platform/FileNames.h"

namespace kauri {

std::string file_name_stem(const std::string& path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    const char c = path[i - 1];
    if (c == '.') return path.substr(0, i);
    if (c == '\\' || c == '/') break;
  }
  return path + ".";
}

}  // namespace kauri
