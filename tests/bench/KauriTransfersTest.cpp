// kauri_transfers on a matrix whose distances are all 3e307, as the species or the gene data,
// under both criteria: the run stops with the message and exit status 1. Each run is held to
// ten seconds (and 512 MB), so that a search that does not end fails the test instead of holding it.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The address-space limit, but for a sanitized build, whose shadow memory needs more.
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kLimit = "";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr const char* kLimit = "";
#else
constexpr const char* kLimit = "ulimit -v 524288; ";
#endif
#else
constexpr const char* kLimit = "ulimit -v 524288; ";
#endif

std::pair<int, std::string> RunKauriTransfers(const std::string& arguments) {
  const std::string command =
      "sh -c '" + std::string(kLimit) + "exec timeout 10 \"$0\" " + arguments + "' '" KAURI_TRANSFERS_PROGRAM "' 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, "popen failed"};
  std::string output;
  std::array<char, 4096> buffer{};
  while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), got);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(KauriTransfers, HugeDistancesEndWithTheMessage) {
  const fs::path dir = fs::temp_directory_path() / ("kauri-transfers-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string huge = (dir / "huge.txt").string(), plain = (dir / "plain.txt").string();
  std::ofstream(huge) << "5\nA 0 3e307 3e307 3e307 3e307\nB 3e307 0 3e307 3e307 3e307\nC 3e307 3e307 0 3e307 3e307\n"
                         "D 3e307 3e307 3e307 0 3e307\nE 3e307 3e307 3e307 3e307 0\n";
  std::ofstream(plain) << "5\nA 0 0.2 0.5 0.7 0.8\nB 0.2 0 0.5 0.7 0.8\nC 0.5 0.5 0 0.6 0.7\nD 0.7 0.7 0.6 0 0.3\n"
                          "E 0.8 0.8 0.7 0.3 0\n";
  for (const char* criterion : {"ls", "rf"}) {
    for (const std::string& pair : {huge + " " + plain, plain + " " + huge}) {
      SCOPED_TRACE(pair + " " + criterion);
      const auto [code, output] = RunKauriTransfers(pair + " --criterion " + criterion);
      EXPECT_EQ(code, 1) << output;
      EXPECT_NE(output.find("kauri_transfers: Horizontal gene transfers cannot be inferred: the distances are too "
                            "large to be computed."),
                std::string::npos)
          << output;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
