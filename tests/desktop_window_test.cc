// The desktop window on a real X server (an Xvfb of the test's own): its caption, fixed
// client area, icon and border hints, the label's text in the screenshot and repainted
// at once, the warning box answered with Enter, and closing by the window manager's
// protocol or by SIGTERM; first through a probe that drives the window seam, then with
// trawlix itself (registered while open, "No" once closed, "Scanning..." while a large
// databank is searched, the STATUS size warning that starts the repair). Skipped when
// FLTK was not built in or the X tools are missing. Screenshots are kept in the build
// folder's screenshots/.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/olm_run.h"
#include "support/open_watch.h"
#include "support/spawn.h"
#include "support/test_family.h"
#include "support/x_session.h"
#include "window/fltk_window.h"

namespace olm {
namespace {

constexpr char kCaption[] = "OLM Databank searching service v204";
constexpr char kWarningCaption[] = "OLM STATUS subsystem";
constexpr int kDark = 128;  // grey level under which a pixel counts as ink

#if defined(FLTK_WINDOW_PROBE)

class DesktopWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    if (!ProgramsOnPath({"Xvfb", "xdotool", "xwininfo", "xprop", "import", "convert"}, &missing)) {
      GTEST_SKIP() << "not installed: " << missing;
    }
    server_ = std::make_unique<XServer>();
    ASSERT_TRUE(server_->ok()) << "Xvfb did not start";
    env_ = EnvironmentWith(
        {"DISPLAY=" + server_->display(), "WAYLAND_DISPLAY=", "OLM_ROOT=" + family_.root()});
  }

  std::string LabelFile() const { return family_.HostPathOf("label.txt"); }

  // Starts the probe and waits until it says `first`.
  std::unique_ptr<RunningProgram> StartProbe(bool warn, const std::string& first) {
    std::vector<std::string> argv = {FLTK_WINDOW_PROBE};
    if (warn) argv.push_back("--warn");
    argv.push_back(LabelFile());
    auto probe = std::make_unique<RunningProgram>(argv, env_);
    std::string line;
    EXPECT_TRUE(probe->ReadLine(&line)) << "the probe said nothing";
    EXPECT_EQ(line, first);
    return probe;
  }

  // The id of the one window whose title is exactly `title`, waiting for it to appear.
  std::string WindowNamed(const std::string& title) {
    ProgramRun run = RunProgram(
        {"xdotool", "search", "--sync", "--limit", "1", "--name", "^" + title + "$"}, env_, 20);
    std::string id = run.out.substr(0, run.out.find('\n'));
    EXPECT_EQ(run.status, 0) << "no window named " << title;
    return id;
  }

  std::string Tool(const std::vector<std::string>& argv) { return RunProgram(argv, env_).out; }

  // Screenshot of the window into build/screenshots/NAME.png; the label's area in grey.
  GreyImage LabelPixels(const std::string& window, const std::string& name) {
    GreyImage label;
    EXPECT_TRUE(ScreenshotWindow(server_->display(), window,
                                 std::string(SCREENSHOT_DIR) + "/" + name + ".png",
                                 DesktopLayout::kLabelX, DesktopLayout::kLabelY,
                                 DesktopLayout::kLabelWidth, DesktopLayout::kLabelHeight, &label));
    return label;
  }

  // Puts the label text in place in one step, so the probe's watch sees it whole.
  void SetLabelFile(const std::string& bytes) {
    const std::string temporary = LabelFile() + ".new";
    std::ofstream(temporary, std::ios::binary) << bytes;
    std::filesystem::rename(temporary, LabelFile());
  }

  TestFamily family_;
  std::unique_ptr<XServer> server_;
  std::vector<std::string> env_;
};

TEST_F(DesktopWindowTest, ShowsCaptionFixedClientAreaIconAndReadyThenClosesByTheProtocol) {
  auto probe = StartProbe(false, "shown");
  const std::string window = WindowNamed(kCaption);
  ASSERT_FALSE(window.empty());

  const std::string info = Tool({"xwininfo", "-id", window});
  EXPECT_NE(info.find("Width: 312\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 46\n"), std::string::npos) << info;
  // Fixed size (minimum = maximum), no maximise (Motif functions: move, minimise, close),
  // the program's icon and class.
  const std::string props = Tool(
      {"xprop", "-id", window, "WM_NORMAL_HINTS", "_MOTIF_WM_HINTS", "_NET_WM_ICON", "WM_CLASS"});
  EXPECT_NE(props.find("minimum size: 312 by 46"), std::string::npos) << props;
  EXPECT_NE(props.find("maximum size: 312 by 46"), std::string::npos) << props;
  EXPECT_NE(props.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x2c, 0x3a"), std::string::npos)
      << props;
  EXPECT_NE(props.find("Icon (48 x 48)"), std::string::npos) << props.substr(0, 300);
  EXPECT_NE(props.find("\"trawlix\""), std::string::npos) << props.substr(0, 300);

  // "Ready." in heavy 16-pixel type: ink in the label's first line, nothing right of the
  // word or below the line.
  GreyImage label = LabelPixels(window, "desktop_ready");
  EXPECT_GT(label.CountDarker(kDark), 150);
  const int right = label.RightmostDarker(kDark);
  EXPECT_GT(right, 35);
  EXPECT_LT(right, 110);
  for (int y = 24; y < label.height; ++y) {
    for (int x = 0; x < label.width; ++x) ASSERT_GE(label.at(x, y), kDark) << x << "," << y;
  }

  ASSERT_EQ(RunProgram({X_WM_CLOSE, window}, env_).status, 0);
  std::string line;
  ASSERT_TRUE(probe->ReadLine(&line));
  EXPECT_EQ(line, "closed");
  EXPECT_EQ(probe->Wait(), 0);
}

TEST_F(DesktopWindowTest, LabelRepaintsAtOnceInCentralEuropeanTextAndSigtermCloses) {
  auto probe = StartProbe(false, "shown");
  const std::string window = WindowNamed(kCaption);
  ASSERT_FALSE(window.empty());
  const int ready_right = LabelPixels(window, "desktop_label_ready").RightmostDarker(kDark);

  // "Prohledávání šž..." in Windows-1250, set in the middle of a pass that then waits
  // for the test: the screenshot shows it before the event loop runs again.
  SetLabelFile("Prohled\xE1v\xE1n\xED \x9A\x9E...");
  std::string line;
  ASSERT_TRUE(probe->ReadLine(&line));
  ASSERT_EQ(line, "label");
  GreyImage label = LabelPixels(window, "desktop_label_changed");
  EXPECT_GT(label.RightmostDarker(kDark), ready_right + 60);
  EXPECT_GT(label.CountDarker(kDark), 300);
  ASSERT_TRUE(probe->WriteLine("go"));

  probe->Signal(SIGTERM);
  ASSERT_TRUE(probe->ReadLine(&line));
  EXPECT_EQ(line, "closed");
  EXPECT_EQ(probe->Wait(), 0);
}

TEST_F(DesktopWindowTest, WarningBoxWaitsForOkBeforeTheWindowShows) {
  auto probe = std::make_unique<RunningProgram>(
      std::vector<std::string>{FLTK_WINDOW_PROBE, "--warn", LabelFile()}, env_);
  const std::string box = WindowNamed(kWarningCaption);
  ASSERT_FALSE(box.empty());
  // One OK button and the warning's text: the box is wide and tall enough for both, with
  // ink in the icon's corner.
  GreyImage corner;
  ASSERT_TRUE(ScreenshotWindow(server_->display(), box,
                               std::string(SCREENSHOT_DIR) + "/desktop_warning.png", 12, 12, 32, 32,
                               &corner));
  EXPECT_GT(corner.CountDarker(kDark), 20);
  EXPECT_EQ(
      RunProgram({"xdotool", "search", "--name", std::string("^") + kCaption + "$"}, env_).status,
      1)
      << "the window showed before the warning was answered";

  ASSERT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", box, "key", "Return"}, env_).status, 0);
  std::string line;
  ASSERT_TRUE(probe->ReadLine(&line));
  EXPECT_EQ(line, "warned");
  ASSERT_TRUE(probe->ReadLine(&line));
  EXPECT_EQ(line, "shown");
  EXPECT_FALSE(WindowNamed(kCaption).empty());
  probe->Signal(SIGINT);
  EXPECT_EQ(probe->Wait(), 0);
}

// trawlix on a family of its own under the test's X server.
class DesktopServiceTest : public DesktopWindowTest {
 protected:
  void SetUp() override {
    DesktopWindowTest::SetUp();
    if (IsSkipped()) return;
    Write("FileLoc",
          "Temporary path=C:\\Temp\r\nSTATUS=C:\\OLM\\STATUS\r\n"
          "OLMC Data variables=C:\\OLM\\DataVars\r\n"
          "Trawlix interface=C:\\OLM\\trawlix\\Trawlix.interface.POF\r\n");
    Write("OLM/STATUS", "Local ID=10.0.0.1\r\nPulse=1000\r\n");
    Write("OLM/DataVars", "");
    Write("Temp/.keep", "");
    Write("OLM/trawlix/.keep", "");
  }

  void Write(const std::string& rel, const std::string& contents) {
    family_.WriteHostFile("drive_c/" + rel, contents);
  }
  std::string Status(const std::string& key) {
    CliRun r = RunOlm(family_, {"query", "C:\\OLM\\STATUS", key});
    return r.out.empty() ? r.out : r.out.substr(0, r.out.size() - 1);
  }
  std::unique_ptr<RunningProgram> StartTrawlix() {
    return std::make_unique<RunningProgram>(std::vector<std::string>{TRAWLIX_BINARY}, env_);
  }
};

TEST_F(DesktopServiceTest, WindowWhileRegisteredAndClosingLeavesNotRunning) {
  auto trawlix = StartTrawlix();
  const std::string window = WindowNamed(kCaption);
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(Status("Trawlix running"), "Yes");  // the window shows once start-up is over
  const std::string info = Tool({"xwininfo", "-id", window});
  EXPECT_NE(info.find("Width: 312\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 46\n"), std::string::npos) << info;
  // "Ready." as the probe's window shows it.
  GreyImage label = LabelPixels(window, "trawlix_ready");
  EXPECT_GT(label.CountDarker(kDark), 150);
  EXPECT_GT(label.RightmostDarker(kDark), 35);
  EXPECT_LT(label.RightmostDarker(kDark), 110);

  ASSERT_EQ(RunProgram({X_WM_CLOSE, window}, env_).status, 0);
  EXPECT_EQ(trawlix->Wait(), 0);
  EXPECT_EQ(Status("Trawlix running"), "No");
}

TEST_F(DesktopServiceTest, LabelShowsScanningWhileALargeDatabankIsSearched) {
  std::string big;
  for (int i = 0; i < 200000; ++i) {
    big += "Item" + std::to_string(i) + "=a value long enough to make the databank large\r\n";
  }
  Write("Shop/Big", big);  // 10 MB
  auto trawlix = StartTrawlix();
  const std::string window = WindowNamed(kCaption);
  ASSERT_FALSE(window.empty());
  const int ready_right = LabelPixels(window, "trawlix_search_ready").RightmostDarker(kDark);

  // A writer of ours is in the middle of an append to the databank: it holds the
  // databank's OS lock, its journal beside it. The search waits for it, "Scanning..."
  // on show, which holds the label there for as long as the screenshot takes.
  const std::string host = family_.HostPathOf("drive_c/Shop/Big");
  const int writer = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);  // not the search's
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);
  struct stat st;
  ASSERT_EQ(::fstat(writer, &st), 0);
  const std::string length = std::to_string(st.st_size);
  Write("Shop/Big.~journal", "OLM rollback journal\r\n" + std::to_string(st.st_dev) + " " +
                                 std::to_string(st.st_ino) + " " + length + " " + length +
                                 " 0\r\n");
  OpenWatch opens(host);
  ASSERT_TRUE(opens.ok());
  RunningProgram search({OLM_BINARY, "search", "--timeout", "60", "C:\\Shop\\Big", "Item199999"},
                        env_);
  // The service comes for the lock again and again (nothing else opens the databank).
  ASSERT_TRUE(opens.WaitForOpens(3, 30));
  GreyImage scanning = LabelPixels(window, "trawlix_scanning");
  // "Scanning..." runs well right of where "Ready." ended.
  EXPECT_GT(scanning.RightmostDarker(kDark), ready_right + 30);
  EXPECT_GT(scanning.CountDarker(kDark), 250);

  ::close(writer);  // the writer is done: the search goes on to its answer
  EXPECT_EQ(search.ReadAll(), "Item199999\n");
  EXPECT_EQ(search.Wait(), 0);
  ASSERT_EQ(RunProgram({X_WM_CLOSE, window}, env_).status, 0);
  EXPECT_EQ(trawlix->Wait(), 0);
}

TEST_F(DesktopServiceTest, OversizedStatusWarnsAndOkStartsTheRepair) {
  // Mendwell, installed: it registers as running, waits until the test lets it go on
  // (a line through a FIFO), drops the padding that made the STATUS databank too big and
  // clears its running flag.
  const std::string go = family_.HostPathOf("mendwell.go");
  ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
  const std::string olm = OLM_BINARY;
  family_.WriteHostFile("mendwell.sh", "#!/bin/sh\n'" + olm +
                                           "' set 'C:\\OLM\\STATUS' 'Mendwell running' Yes\n"
                                           "read line < '" +
                                           go + "'\n'" + olm +
                                           "' remove 'C:\\OLM\\STATUS' Padding\n'" + olm +
                                           "' set 'C:\\OLM\\STATUS' 'Mendwell running' No\n");
  const std::string mendwell = family_.HostPathOf("mendwell.sh");
  std::filesystem::permissions(mendwell, std::filesystem::perms::owner_all);
  std::string mendwell_path = "Z:" + mendwell;  // the host's "/" is drive Z
  for (char& c : mendwell_path) c = c == '/' ? '\\' : c;
  Write("OLM/STATUS", "Local ID=10.0.0.1\r\nPulse=1000\r\nMendwell path=" + mendwell_path +
                          "\r\nPadding=" + std::string(31000, 'x') + "\r\n");

  RunningProgram trawlix({TRAWLIX_BINARY}, env_, /*merge_errors=*/true);
  const std::string box = WindowNamed(kWarningCaption);
  ASSERT_FALSE(box.empty());
  GreyImage corner;
  ASSERT_TRUE(ScreenshotWindow(server_->display(), box,
                               std::string(SCREENSHOT_DIR) + "/trawlix_warning.png", 12, 12, 32, 32,
                               &corner));
  EXPECT_GT(corner.CountDarker(kDark), 20);   // the warning icon
  EXPECT_EQ(Status("Mendwell running"), "");  // nothing starts before OK
  EXPECT_EQ(Status("Trawlix running"), "");

  ASSERT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", box, "key", "Return"}, env_).status, 0);
  // OK started Mendwell; the service saw it running and now waits for the repair.
  std::string line;
  while (trawlix.ReadLine(&line) && line.find("the repair program Mendwell") == std::string::npos) {
  }
  ASSERT_NE(line.find("the repair program Mendwell"), std::string::npos) << line;
  EXPECT_EQ(Status("Mendwell running"), "Yes");
  EXPECT_EQ(Status("Trawlix running"), "");

  const int fifo = ::open(go.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(fifo, 0) << "Mendwell is not waiting";
  ASSERT_EQ(::write(fifo, "go\n", 3), 3);
  ::close(fifo);
  const std::string window = WindowNamed(kCaption);  // start-up went on after the repair
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(Status("Padding"), "");
  EXPECT_EQ(Status("Mendwell running"), "No");
  EXPECT_EQ(Status("Trawlix running"), "Yes");
  ASSERT_EQ(RunProgram({X_WM_CLOSE, window}, env_).status, 0);
  EXPECT_EQ(trawlix.Wait(), 0);
  EXPECT_EQ(Status("Trawlix running"), "No");
}

#else

TEST(DesktopWindowTest, NeedsFltk) {
  GTEST_SKIP() << "built without FLTK (libfltk1.3-dev): no desktop window";
}

#endif

TEST(DisplayScaleTest, FollowsXftDpiAndIgnoresNonsense) {
  struct Case {
    const char* dpi;
    double scale;
  } cases[] = {{nullptr, 1.0}, {"96", 1.0},  {"144", 1.5}, {"192", 2.0},
               {"", 1.0},      {"abc", 1.0}, {"0", 1.0},   {"-96", 1.0}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(DisplayScaleFromDpi(c.dpi), c.scale) << (c.dpi ? c.dpi : "(unset)");
  }
}

}  // namespace
}  // namespace olm
