/*
 * Parses the least limit first, then reads the listing into a JsonValue tree and walks its tests
 * once, sorting each into missing or shorter by its TIMEOUT. A listing of the wrong shape is
 * thrown as ListingFault from wherever the walk meets it and caught, like a JsonError, at the
 * entry point, where both become a failed verdict. Limits are compared as numbers but shown in
 * messages as the text they were written in.
 */
#include "TimeLimitCheck.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "JsonReader.h"

namespace kauri::testing {
namespace {

// A listing that is not ctest's shape.
class ListingFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The number that `text` holds, whole, as CMake's if() compares it; false if it holds none.
bool ReadSeconds(const std::string& text, double& seconds) {
  // On an empty text strtod converts nothing and leaves end at the start, which is also the text's
  // end, so the comparison below would take it for a number.
  if (text.empty()) return false;
  char* end = nullptr;
  seconds = std::strtod(text.c_str(), &end);
  // Trailing characters leave end short of the text's end: "60s" is refused although strtod reads
  // 60 from it.
  return end == text.c_str() + text.size();
}

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += "\n  " + line;
  return out;
}

// A test's TIMEOUT as ctest wrote it (the last one if there are several), or "" if it has none
// or one that is no number.
std::string TimeoutOf(const JsonValue& test, const std::string& name) {
  const JsonValue* properties = test.Member("properties");
  // The empty text is refused by ReadSeconds, which is how Check comes to count the test as
  // missing a limit.
  if (properties == nullptr) return "";
  if (properties->kind != JsonValue::Kind::kArray) throw ListingFault("the properties of " + name + " are not a list");
  std::string timeout;
  for (const JsonValue& property : properties->items) {
    const JsonValue* key = property.Member("name");
    if (key == nullptr || key->kind != JsonValue::Kind::kString) {
      throw ListingFault("a property of " + name + " has no name");
    }
    if (key->text != "TIMEOUT") continue;
    const JsonValue* value = property.Member("value");
    // A later TIMEOUT replaces an earlier one even when it is no number: 60.0 followed by null
    // leaves the test without a limit.
    timeout = value != nullptr && value->kind == JsonValue::Kind::kNumber ? value->text : "";
  }
  return timeout;
}

TimeLimitVerdict Check(const JsonValue& listing, const std::string& least, double leastSeconds,
                       std::string_view build) {
  const JsonValue* tests = listing.Member("tests");
  if (tests == nullptr || tests->kind != JsonValue::Kind::kArray) throw ListingFault("it has no list of tests");
  const std::size_t count = tests->items.size();
  // Without this an empty list would reach the end with nothing missing or shorter, and pass.
  if (count == 0) return {false, "no test found in " + std::string(build)};
  std::vector<std::string> missing, shorter;
  for (std::size_t i = 0; i < count; ++i) {
    const JsonValue* name = tests->items[i].Member("name");
    if (name == nullptr || name->kind != JsonValue::Kind::kString) {
      throw ListingFault("test " + std::to_string(i + 1) + " has no name");
    }
    const std::string timeout = TimeoutOf(tests->items[i], name->text);
    double seconds = 0;
    if (!ReadSeconds(timeout, seconds) || !(seconds > 0)) {
      missing.push_back(name->text);
    } else if (seconds < leastSeconds) {
      shorter.push_back(name->text + " (" + timeout + " s)");
    }
  }
  const std::string of = " of " + std::to_string(count) + " tests have ";
  if (!missing.empty()) return {false, std::to_string(missing.size()) + of + "no time limit:" + Join(missing)};
  if (!shorter.empty()) {
    return {false, std::to_string(shorter.size()) + of + "a time limit under " + least + " s:" + Join(shorter)};
  }
  return {true, "all " + std::to_string(count) + " tests have a time limit of at least " + least + " s"};
}

}  // namespace

TimeLimitVerdict CheckTimeLimits(std::string_view listing, std::string_view least, std::string_view build) {
  const std::string leastText(least);
  double leastSeconds = 0;
  // Written as !(x > 0) to refuse "nan" too, which strtod accepts: no limit compares as less than
  // it, so short ones would pass.
  if (!ReadSeconds(leastText, leastSeconds) || !(leastSeconds > 0)) return {false, "LEAST (seconds) is needed"};
  const std::string unread = "the listing of the tests in " + std::string(build) + " cannot be read: ";
  try {
    return Check(ReadJson(listing), leastText, leastSeconds, build);
  } catch (const JsonError& error) {
    return {false, unread + error.what()};
  } catch (const ListingFault& fault) {
    return {false, unread + fault.what()};
  }
}

}  // namespace kauri::testing
