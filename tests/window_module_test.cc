// The window module is loaded only by a program that shows the desktop window: trawlix
// --headless and --terminal map no toolkit library; a windowed start maps the module from
// beside the program (its symbols all bound), and one whose module is missing says so on
// standard error, names the file and shows the terminal status.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/service_computer.h"
#include "support/spawn.h"

namespace olm {
namespace {

// The files mapped into process pid, one per line.
std::string Maps(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

const char* const kToolkit[] = {"libfltk", "libX11", "libfontconfig", "libfreetype",
                                "olm-fltk-window.so"};

class WindowModuleTest : public testing::Test {
 protected:
  // Starts binary on the family with these display settings and waits until it serves.
  pid_t StartServing(const std::string& binary, const std::vector<std::string>& args,
                     const std::string& display) {
    std::vector<std::string> argv = {binary};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid =
        SpawnProcess(argv, {"OLM_ROOT=" + alpha_.root(), "DISPLAY=" + display, "WAYLAND_DISPLAY="},
                     SpawnStreams(alpha_.family().HostPathOf("trawlix.out")));
    EXPECT_GT(pid, 0);
    pid_ = pid;
    EXPECT_TRUE(Computer::WaitFor([&] { return Serving(); })) << Output();
    return pid;
  }
  bool Serving() const { return Output().find("serving") != std::string::npos; }
  std::string Output() const { return alpha_.Output("trawlix.out"); }
  int Stop() {
    ::kill(pid_, SIGTERM);
    int wstatus = 0;
    ::waitpid(pid_, &wstatus, 0);
    pid_ = -1;
    return ExitStatus(wstatus);
  }
  ~WindowModuleTest() override {
    if (pid_ > 0) Stop();
  }

  Computer alpha_{"10.0.0.1"};
  pid_t pid_ = -1;
};

TEST_F(WindowModuleTest, NoWindowMapsNoToolkit) {
  for (const char* mode : {"--headless", "--terminal"}) {
    SCOPED_TRACE(mode);
    // A display is named: only the mode keeps the window away.
    const pid_t pid = StartServing(TRAWLIX_BINARY, {mode}, ":987");
    const std::string maps = Maps(pid);
    for (const char* library : kToolkit) {
      EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped";
    }
    EXPECT_EQ(Stop(), 0);
  }
}

#if defined(FLTK_WINDOW_PROBE)

TEST_F(WindowModuleTest, AWindowedStartLoadsTheModuleFromBesideTheProgram) {
  // No display answers at :987: the module is loaded (and bound whole), finds no display
  // and the terminal status is shown, without a word about the module.
  const pid_t pid = StartServing(TRAWLIX_BINARY, {}, ":987");
  const std::string maps = Maps(pid);
  const std::string module = std::filesystem::path(TRAWLIX_BINARY).parent_path().string() +
                             "/../lib/olm/olm-fltk-window.so";
  EXPECT_NE(maps.find(std::filesystem::canonical(module).string()), std::string::npos) << maps;
  EXPECT_EQ(Output().find("no desktop window"), std::string::npos) << Output();
  EXPECT_EQ(Stop(), 0);
}

TEST_F(WindowModuleTest, AMissingModuleIsSaidAndTheTerminalStatusShown) {
  // A copy of the program in a folder without the module beside it.
  const std::string folder = alpha_.family().HostPathOf("bin");
  std::filesystem::create_directories(folder);
  const std::string copy = folder + "/trawlix";
  std::filesystem::copy_file(TRAWLIX_BINARY, copy);
  const pid_t pid = StartServing(copy, {}, ":987");
  const std::string said = Output();
  EXPECT_NE(said.find("trawlix: no desktop window: cannot use " + folder +
                      "/../lib/olm/olm-fltk-window.so: "),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("; showing the status on the terminal"), std::string::npos) << said;
  EXPECT_EQ(Maps(pid).find("libfltk"), std::string::npos);
  EXPECT_EQ(Stop(), 0);
}

#endif

}  // namespace
}  // namespace olm
