// The window's waits: ticks at the timer's interval, wakes for watched files, closing by
// signal or by the user, on the fake clock; and the real signal and inotify sources.
#include "platform/window.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "platform/window_loop.h"
#include "support/test_family.h"

namespace olm {
namespace {

class WindowTest : public testing::Test {
 protected:
  TestFamily family_;
  FakeClockEnv env_{family_.Settings()};
  HeadlessWindow& window_ = env_.headless_window();
  const double start_ = env_.MonotonicSeconds();
  // Milliseconds of fake time since the test began.
  long Ms() { return std::lround((env_.MonotonicSeconds() - start_) * 1000); }
};

TEST_F(WindowTest, TicksAtTheIntervalUntilClosed) {
  window_.SetTimerInterval(250);
  env_.CloseAt(start_ + 1.1);
  std::vector<long> ticks;
  long passes = RunUntilClosed(window_, [&](Window::Wake wake) {
    EXPECT_EQ(wake, Window::Wake::kTick);
    ticks.push_back(Ms());
  });
  EXPECT_EQ(passes, 4);
  EXPECT_EQ(ticks, (std::vector<long>{250, 500, 750, 1000}));
  EXPECT_TRUE(window_.CloseRequested());
  EXPECT_EQ(Ms(), 1100);                                    // the close ended the last wait
  EXPECT_EQ(window_.WaitForTick(), Window::Wake::kClosed);  // and stays
}

TEST_F(WindowTest, IntervalCountsFromThePreviousTickAndALongPassTicksAtOnce) {
  window_.SetTimerInterval(100);
  ASSERT_EQ(window_.WaitForTick(), Window::Wake::kTick);
  env_.Advance(0.5);  // a pass that took longer than the interval
  ASSERT_EQ(window_.WaitForTick(), Window::Wake::kTick);
  EXPECT_EQ(Ms(), 600);
  window_.SetTimerInterval(1000);
  ASSERT_EQ(window_.WaitForTick(), Window::Wake::kTick);
  EXPECT_EQ(Ms(), 1600);
}

TEST_F(WindowTest, WatchedFileWakesBeforeTheTick) {
  window_.WatchFile("C:\\OLM\\Trawlix\\in.TLP");
  EXPECT_EQ(env_.watched(), std::vector<std::string>{"C:\\OLM\\Trawlix\\in.TLP"});
  window_.SetTimerInterval(1000);
  env_.FileChangeAt(start_ + 0.3);
  EXPECT_EQ(window_.WaitForTick(), Window::Wake::kEvent);
  EXPECT_EQ(Ms(), 300);
  // The wake leaves the timer alone: the tick still comes one interval after the start.
  EXPECT_EQ(window_.WaitForTick(), Window::Wake::kTick);
  EXPECT_EQ(Ms(), 1000);
}

TEST_F(WindowTest, StoppedTimerWaitsForAnEventOrTheClose) {
  env_.CloseAt(start_ + 30);
  EXPECT_EQ(window_.WaitForTick(), Window::Wake::kClosed);
  EXPECT_EQ(Ms(), 30000);
}

TEST_F(WindowTest, RunEventsForSleepsTheWholeTimeOrUntilClosed) {
  window_.RunEventsFor(1.0);
  EXPECT_EQ(Ms(), 1000);
  env_.FileChangeAt(start_ + 1.2);  // an event does not cut the time short
  window_.RunEventsFor(1.0);
  EXPECT_EQ(Ms(), 2000);
  env_.CloseAt(start_ + 2.4);
  window_.RunEventsFor(1.0);
  EXPECT_EQ(Ms(), 2400);
  EXPECT_TRUE(window_.CloseRequested());
}

// The real host: SIGTERM becomes a close, seen by the window's wait.
TEST(HostEventsTest, TermSignalClosesTheWindow) {
  TestFamily family;
  PosixEnv env(family.Settings());
  Window& window = env.window();
  EXPECT_FALSE(window.CloseRequested());  // from here on the signal waits for us
  ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
  window.SetTimerInterval(60000);
  EXPECT_EQ(window.WaitForTick(), Window::Wake::kClosed);
  EXPECT_TRUE(window.CloseRequested());
}

// The real host: a watched file's change ends the wait; another file's does not.
TEST(HostEventsTest, WatchedFileChangeEndsTheWait) {
  TestFamily family;
  PosixEnv env(family.Settings());
  ASSERT_TRUE(env.CreateFolder("C:\\Box"));
  ASSERT_TRUE(env.WatchFile("C:\\Box\\in.TLP"));
  ASSERT_TRUE(env.AppendFile("C:\\Box\\other.txt", "x"));
  EXPECT_EQ(env.WaitForEvent(0), Env::HostEvent::kTimeout);
  ASSERT_TRUE(env.AppendFile("C:\\Box\\in.TLP", "x"));
  EXPECT_EQ(env.WaitForEvent(10), Env::HostEvent::kFileChange);
  EXPECT_EQ(env.WaitForEvent(0), Env::HostEvent::kTimeout);  // taken once
}

}  // namespace
}  // namespace olm
