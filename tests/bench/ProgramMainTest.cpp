// The guard of the command-line drivers' main routine: memory that runs out anywhere in a run is
// one message and exit 2, any other exception its message and exit 1, never the process ended by
// an exception that escapes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <stdexcept>

#include "bench/ProgramMain.h"

namespace kauri::bench {
namespace {

int RunsOutOfMemory(int, char**) { throw std::bad_alloc(); }
int Fails(int, char**) { throw std::runtime_error("the tree is no tree"); }
int ThrowsANumber(int, char**) { throw 3; }
int Succeeds(int, char**) { return 0; }

TEST(ProgramMainDeathTest, TheGuardTurnsWhatARunThrowsIntoAMessageAndAnExitCode) {
  struct Case {
    const char* what;
    int (*run)(int, char**);
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"memory that runs out", RunsOutOfMemory, 2, "^driver: not enough memory for this input\n$"},
      {"an exception", Fails, 1, "^driver: the tree is no tree\n$"},
      {"something else thrown", ThrowsANumber, 1, "^driver: unexpected failure\n$"},
      {"a good run", Succeeds, 0, "^$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(std::_Exit(RunGuarded("driver", c.run, 0, nullptr)), ::testing::ExitedWithCode(c.code), c.message);
  }
}

}  // namespace
}  // namespace kauri::bench
