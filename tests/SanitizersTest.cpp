// The tests that limit their address space are skipped in a build under the address or the thread
// sanitizer, and run in any other: the rule, and the sanitizers that the build's flags name.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "Sanitizers.h"

namespace kauri::testing {
namespace {

TEST(Sanitizers, TheAddressAndTheThreadSanitizerSkipTheTestsThatLimitTheAddressSpace) {
  const struct {
    bool address, thread, skips;
  } cases[] = {
      {false, false, false},
      {true, false, true},
      {false, true, true},
      {true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "address " << c.address << ", thread " << c.thread);
    EXPECT_EQ(KeepsShadowMemory(c.address, c.thread), c.skips);
  }
}

// The sanitizers that the compiler flags of the build turn on, from their -fsanitize= lists.
std::set<std::string> SanitizersOfTheBuild() {
  std::set<std::string> names;
  std::istringstream flags(KAURI_CXX_FLAGS);
  const std::string on = "-fsanitize=";
  for (std::string flag; flags >> flag;) {
    if (flag.rfind(on, 0) != 0) continue;
    std::istringstream list(flag.substr(on.size()));
    for (std::string name; std::getline(list, name, ',');) names.insert(name);
  }
  return names;
}

TEST(Sanitizers, TheBuildIsSeenUnderTheSanitizersItsFlagsName) {
  const std::set<std::string> named = SanitizersOfTheBuild();
  EXPECT_EQ(kAddressSanitizer, named.count("address") == 1);
  EXPECT_EQ(kThreadSanitizer, named.count("thread") == 1);
}

}  // namespace
}  // namespace kauri::testing
