// Tests of olm search's wait for the answer, on the fake clock: it ends on "Yes" and
// "ERROR" whatever their case, sees an answer that lands between a look and the pause
// (also at the deadline itself), stops on a close request, and looks at pauses that
// start short and grow to a bound.
#include "tools/answer_wait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix_env.h"
#include "support/test_family.h"

namespace olm {
namespace {

constexpr char kAnswers[] = "C:\\OLM\\DataVars";
constexpr char kCompleted[] = "Prices searching completed";

class AnswerWaitTest : public testing::Test {
 protected:
  // Another program of the family writes the answer, as the service does.
  void Reply(const std::string& value) { other_.Set(kAnswers, kCompleted, value); }

  TestFamily family_;
  FakeClockEnv env_{family_.Settings()};
  Context ctx_{env_};
  PosixEnv other_env_{family_.Settings("trawlix")};
  Data other_{other_env_};
};

TEST_F(AnswerWaitTest, EndsOnTheAnswerThatLandsAfterAGivenLook) {
  struct Case {
    std::string before;  // the key's value when the wait starts ("" : missing)
    int after_looks;     // the answer lands after this many looks (0: it is there)
    std::string answer;
    Answer expected;
  };
  const Case cases[] = {
      {"", 0, "Yes", Answer::kYes},         {"No", 0, "yes", Answer::kYes},
      {"No", 1, "Yes", Answer::kYes},       {"No", 7, " YES ", Answer::kYes},
      {"", 3, "Error", Answer::kError},     {"No", 2, "ERROR", Answer::kError},
      {"No", 4, "Maybe", Answer::kTimeout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before + " then " + c.answer + " after " + std::to_string(c.after_looks));
    other_.RemoveEntry(kAnswers, kCompleted);
    if (!c.before.empty()) Reply(c.before);
    if (c.after_looks == 0) Reply(c.answer);
    AnswerWait wait(ctx_, kAnswers, kCompleted);
    wait.set_after_look([&] {
      if (wait.looks() == c.after_looks) Reply(c.answer);
    });
    const double start = env_.MonotonicSeconds();
    EXPECT_EQ(wait.Wait(1), c.expected);
    if (c.expected == Answer::kTimeout) continue;
    EXPECT_EQ(wait.looks(), std::max(c.after_looks, 0) + 1);
    EXPECT_LT(env_.MonotonicSeconds() - start, 0.2);
  }
}

TEST_F(AnswerWaitTest, SeesAnAnswerThatLandsAsTheTimeRunsOut) {
  // The last look found nothing; the answer lands and the deadline passes before the
  // wait decides: it must still look once more.
  Reply("No");
  const double timeout = 0.5;
  const double deadline = env_.MonotonicSeconds() + timeout;
  AnswerWait wait(ctx_, kAnswers, kCompleted);
  int after_deadline = 0;
  wait.set_after_look([&] {
    if (env_.MonotonicSeconds() + 0.05 < deadline) return;
    ++after_deadline;
    env_.Advance(deadline - env_.MonotonicSeconds() + 0.001);
    Reply("Yes");
  });
  EXPECT_EQ(wait.Wait(timeout), Answer::kYes);
  EXPECT_EQ(after_deadline, 1);
}

TEST_F(AnswerWaitTest, TimesOutAfterTheTimeGivenWithFewLooks) {
  Reply("No");
  for (double timeout : {0.0, 0.001, 0.3, 10.0}) {
    SCOPED_TRACE(timeout);
    AnswerWait wait(ctx_, kAnswers, kCompleted);
    const double start = env_.MonotonicSeconds();
    EXPECT_EQ(wait.Wait(timeout), Answer::kTimeout);
    const double waited = env_.MonotonicSeconds() - start;
    EXPECT_GE(waited, timeout - 1e-9);
    EXPECT_LE(waited, timeout + 1e-9);  // no pause crosses the deadline
    // Pauses grow to 10 ms: 10 s take about 1,000 looks, not one per 0.1 ms.
    EXPECT_LE(wait.looks(), static_cast<int>(timeout / LookPauses{}.longest) + 40);
  }
}

TEST_F(AnswerWaitTest, PausesStartShortAndGrowToTheLongest) {
  Reply("No");
  AnswerWait wait(ctx_, kAnswers, kCompleted);
  std::vector<double> at;
  wait.set_after_look([&] { at.push_back(env_.MonotonicSeconds()); });
  EXPECT_EQ(wait.Wait(2), Answer::kTimeout);
  ASSERT_GT(at.size(), 30u);
  const LookPauses p;
  EXPECT_NEAR(at[1] - at[0], p.first, 1e-9);
  // Each pause at least the one before, up to the longest; the last one is cut short by
  // the deadline.
  for (size_t i = 2; i + 1 < at.size(); ++i) {
    const double pause = at[i] - at[i - 1];
    EXPECT_GE(pause, at[i - 1] - at[i - 2] - 1e-9);
    EXPECT_LE(pause, p.longest + 1e-9);
  }
  EXPECT_NEAR(at[at.size() - 2] - at[at.size() - 3], p.longest, 1e-9);
  EXPECT_LE(at.back() - at[at.size() - 2], p.longest + 1e-9);
}

TEST_F(AnswerWaitTest, StopsOnACloseRequest) {
  Reply("No");
  const double start = env_.MonotonicSeconds();
  env_.CloseAt(start + 0.25);
  AnswerWait wait(ctx_, kAnswers, kCompleted);
  EXPECT_EQ(wait.Wait(10), Answer::kStopped);
  EXPECT_NEAR(env_.MonotonicSeconds(), start + 0.25, 1e-9);
}

}  // namespace
}  // namespace olm
