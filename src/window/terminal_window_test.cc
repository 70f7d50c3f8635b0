// Tests of the terminal status: what reaches the output for each style, and that a label
// is shown only when it changes.
#include "window/terminal_window.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/test_family.h"

namespace olm {
namespace {

// A pipe whose written bytes the test reads back.
struct Pipe {
  Pipe() {
    // Pipe creation is checked without stopping the test; the read end is then made non-blocking,
    // so Take ends when the pipe is empty instead of waiting for more bytes.
    EXPECT_EQ(::pipe(fds), 0);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  // Drains every byte written so far: read returns -1 once the non-blocking pipe is empty, which
  // ends the loop. A later Take sees only bytes written after this one.
  std::string Take() {
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  // fds[0] is the read end used by Take; fds[1] is the write end handed to each TerminalWindow as
  // its output.
  int fds[2];
};

class TerminalWindowTest : public testing::Test {
 protected:
  TestFamily family_;
  // Built from family_'s settings, so family_ must stay declared above env_ to be constructed
  // first.
  FakeClockEnv env_{family_.Settings("trawlix")};
  Pipe out_;
};

TEST_F(TerminalWindowTest, StatusLineRewrittenOnlyOnChange) {
  {
    // The window lives in its own block, so its destruction writes the closing newline before Take
    // reads. The caption becomes an ESC ] 0 ; title BEL sequence. Each changed label is drawn as
    // \r ESC[K plus the text. The repeated "Ready." writes nothing, while the final "Ready."
    // differs from "Scanning..." and is drawn again.
    TerminalWindow w(env_, "trawlix", TerminalWindow::Style::kStatusLine, out_.fds[1]);
    w.SetCaption("OLM Databank searching service v204");
    w.SetLabel("Ready.");
    w.SetLabel("Ready.");
    w.SetLabel("Scanning...");
    w.SetLabel("Ready.");
  }
  EXPECT_EQ(out_.Take(),
            "\x1b]0;OLM Databank searching service v204\x07"
            "\r\x1b[KReady.\r\x1b[KScanning...\r\x1b[KReady.\n");
}

TEST_F(TerminalWindowTest, PlainLinesWhenNotATerminal) {
  // A pipe is not a terminal, so StyleFor picks plain lines.
  EXPECT_EQ(TerminalWindow::StyleFor(out_.fds[1]), TerminalWindow::Style::kPlainLines);
  TerminalWindow w(env_, "trawlix", TerminalWindow::Style::kPlainLines, out_.fds[1]);
  w.SetCaption("Title");
  w.SetLabel("Ready.");
  w.SetLabel("Ready.");
  w.SetLabel("Recieved search request.");
  // The caption and each changed label get a line of their own; the second "Ready." is dropped.
  EXPECT_EQ(out_.Take(), "Title\nReady.\nRecieved search request.\n");
}

TEST_F(TerminalWindowTest, QuietShowsNothingButStillTimes) {
  TerminalWindow w(env_, "trawlix", TerminalWindow::Style::kQuiet, out_.fds[1]);
  w.SetCaption("Title");
  w.SetLabel("Ready.");
  w.SetTimerInterval(250);
  // Quiet writes nothing to the output, yet the timer still ticks and keeps its interval.
  EXPECT_EQ(w.WaitForTick(), Window::Wake::kTick);
  EXPECT_EQ(out_.Take(), "");
  EXPECT_EQ(w.TimerInterval(), 250);
}

TEST_F(TerminalWindowTest, CodePageTextsReachTheTerminalAsUtf8) {
  TerminalWindow w(env_, "trawlix", TerminalWindow::Style::kPlainLines, out_.fds[1]);
  // Code page 1250 byte C8 becomes UTF-8 C4 8C and FD becomes C3 BD; the ASCII bytes pass through
  // unchanged.
  w.SetLabel(
      "\xc8"
      "esk\xfd");  // Český in code page 1250
  EXPECT_EQ(out_.Take(),
            "\xc4\x8c"
            "esk\xc3\xbd\n");
}

}  // namespace
}  // namespace olm
