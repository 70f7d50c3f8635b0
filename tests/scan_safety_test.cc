// The scan against files that are no databank and against a close request, through the
// real service: devices that never end, a FIFO that no one writes and a folder read as
// empty or not found, and SIGTERM in the middle of a terabyte scan runs the shutdown.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "support/olm_run.h"
#include "support/service_computer.h"

namespace olm {
namespace {

// Each reads as empty or as not found (exit 1 or 3); the service answers at once and
// goes on answering.
TEST(ScanSafety, OnlyRegularFilesAreScanned) {
  Computer alpha("10.0.0.1");
  const std::string fifo = alpha.root() + "/drive_c/Shop/Pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  pid_t trawlix = alpha.StartTrawlix();
  for (const char* path : {"Z:\\dev\\zero", "Z:\\dev\\urandom", "C:\\Shop\\Pipe", "C:\\Shop"}) {
    CliRun r = alpha.Olm({"search", "--timeout", "5", path, "apple"});
    EXPECT_TRUE(r.status == 1 || r.status == 3) << path << ": " << r.status << " " << r.err;
    EXPECT_EQ(r.out, "") << path;
  }
  CliRun found = alpha.Olm({"search", "--timeout", "5", "C:\\Shop\\Prices", "apple"});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(alpha.Stop(trawlix), 0);
}

// A scan of a terabyte (of holes: minutes to read) is cut short by SIGTERM, and the
// shutdown runs: the service unregisters and exits 0. The scan writes no "Yes".
TEST(ScanSafety, SigtermEndsALongScan) {
  Computer alpha("10.0.0.1");
  alpha.Write("Shop/Huge", "");
  const std::string huge = alpha.root() + "/drive_c/Shop/Huge";
  ASSERT_EQ(::truncate(huge.c_str(), off_t{1} << 40), 0);
  pid_t trawlix = alpha.StartTrawlix();
  alpha.Olm({"search", "--timeout", "0.1", "C:\\Shop\\Huge", "apple"});
  ASSERT_TRUE(Computer::WaitFor([&] {
    return alpha.Query("C:\\OLM\\DataVars", "C:\\Shop\\Huge searching completed") == "No";
  }));
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(alpha.Stop(trawlix), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
  EXPECT_EQ(alpha.Query("C:\\OLM\\STATUS", "Trawlix running"), "No");
  EXPECT_EQ(alpha.Query("C:\\OLM\\DataVars", "C:\\Shop\\Huge searching completed"), "No");
}

}  // namespace
}  // namespace olm
