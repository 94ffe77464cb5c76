/*
 * Builds file dialog requests and cuts their filter strings into label and pattern pairs.
 */
#include "platform/Ui.h"

#include <utility>

namespace kauri {

FileDialogRequest FileDialogRequest::WithFilter(std::string filter, std::string defaultExtension,
                                                std::string initialName) {
  FileDialogRequest request;
  request.filter = std::move(filter);
  request.defaultExtension = std::move(defaultExtension);
  request.initialName = std::move(initialName);
  return request;
}

std::vector<FileFilter> ParseFileFilter(const std::string& filter) {
  // Only what comes before the first "||" is offered.
  const std::string offered = filter.substr(0, filter.find("||"));
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The bound lets start equal the size, so text that ends in a bar still yields a last, empty
  // part: "A|*.a|" gives "A", "*.a" and "".
  while (start <= offered.size()) {
    const std::size_t bar = offered.find('|', start);
    if (bar == std::string::npos) {
      parts.push_back(offered.substr(start));
      break;
    }
    parts.push_back(offered.substr(start, bar - start));
    start = bar + 1;
  }
  std::vector<FileFilter> out;
  // Parts are taken in twos, so an odd one left at the end is dropped.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty() && parts[i + 1].empty()) continue;
    out.push_back(FileFilter{parts[i], parts[i + 1]});
  }
  return out;
}

}  // namespace kauri
