// time_limit_check LEAST BUILD < listing: the verdict of CheckTimeLimits on ctest's JSON listing of
// the tests of BUILD, read from the standard input; 0 when every test has a limit of LEAST seconds
// or more, 1 when not, 2 on a wrong call.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "TimeLimitCheck.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: time_limit_check LEAST BUILD < listing (ctest --show-only=json-v1 of BUILD)\n";
    return 2;
  }
  std::string listing;
  char block[65536];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, stdin)) > 0;) listing.append(block, n);
  if (std::ferror(stdin)) {
    std::cerr << "time_limit_check: the listing could not be read from the standard input\n";
    return 2;
  }
  const kauri::testing::TimeLimitVerdict verdict = kauri::testing::CheckTimeLimits(listing, argv[1], argv[2]);
  std::cout << verdict.message << '\n';
  return verdict.passed ? 0 : 1;
}
