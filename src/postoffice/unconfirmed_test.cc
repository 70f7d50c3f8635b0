// The sender's bookkeeping of messages waiting for receipts, on the fake clock: resent
// after the period, given up after the last send, confirmed only by the computer it went
// to, bounded in messages and bytes, and kept across a restart (a record cut short by a
// crash is passed over).
#include "postoffice/unconfirmed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "postoffice/relay_format.h"
#include "support/test_family.h"

namespace olm {
namespace {

constexpr char kPath[] = "C:\\PO\\input.POF.unconfirmed";

class UnconfirmedTest : public testing::Test {
 protected:
  UnconfirmedTest() { family_.WriteHostFile("drive_c/PO/keep", ""); }

  static std::vector<std::string> Ids(const std::vector<Unconfirmed::Message>& messages) {
    std::vector<std::string> ids;
    for (const auto& m : messages) ids.push_back(m.id);
    return ids;
  }
  static std::string Id(char c) { return std::string(32, c); }

  TestFamily family_;
  FakeClockEnv env_{family_.Settings()};
  Unconfirmed::Limits limits_{
      .max_messages = 3, .max_bytes = 100, .resend_seconds = 10, .max_sends = 3};
};

TEST_F(UnconfirmedTest, ResendsAfterThePeriodUntilTheLastSendThenGivesUp) {
  Unconfirmed u(env_, kPath, limits_);
  EXPECT_TRUE(u.Add(Id('a'), "10.0.0.2", "one").empty());
  std::vector<Unconfirmed::Message> given_up;
  env_.Advance(9.9);
  EXPECT_TRUE(u.TakeDue(&given_up).empty());
  env_.Advance(0.2);
  auto due = u.TakeDue(&given_up);
  ASSERT_EQ(Ids(due), std::vector<std::string>{Id('a')});
  EXPECT_EQ(due[0].to, "10.0.0.2");
  EXPECT_EQ(due[0].payload, "one");
  EXPECT_EQ(due[0].sends, 2);
  // Due again after twice the period, then four times.
  env_.Advance(19.9);
  EXPECT_TRUE(u.TakeDue(&given_up).empty());
  env_.Advance(0.2);
  EXPECT_EQ(u.TakeDue(&given_up)[0].sends, 3);
  env_.Advance(39.9);
  EXPECT_TRUE(u.TakeDue(&given_up).empty());
  EXPECT_TRUE(given_up.empty());
  env_.Advance(0.2);
  EXPECT_TRUE(u.TakeDue(&given_up).empty());
  EXPECT_EQ(Ids(given_up), std::vector<std::string>{Id('a')});
  EXPECT_EQ(u.size(), 0u);
}

TEST_F(UnconfirmedTest, OnlyTheReceiverConfirmsAMessageOfOurs) {
  Unconfirmed u(env_, kPath, limits_);
  u.Add(Id('a'), "10.0.0.2", "one").clear();
  struct Case {
    std::string id, from;
    bool confirms;
  };
  for (const Case& c : std::vector<Case>{{Id('a'), "10.0.0.3", false},
                                         {Id('b'), "10.0.0.2", false},
                                         {Id('a'), "10.0.0.2", true},
                                         {Id('a'), "10.0.0.2", false}}) {
    EXPECT_EQ(u.Confirm(c.id, c.from), c.confirms) << c.id << " from " << c.from;
  }
  std::vector<Unconfirmed::Message> given_up;
  env_.Advance(100);
  EXPECT_TRUE(u.TakeDue(&given_up).empty());
}

TEST_F(UnconfirmedTest, HoldsOnlySoManyMessagesAndBytes) {
  Unconfirmed u(env_, kPath, limits_);
  for (char c : {'a', 'b', 'c'}) EXPECT_TRUE(u.Add(Id(c), "B", "x").empty());
  EXPECT_EQ(Ids(u.Add(Id('d'), "B", "x")), std::vector<std::string>{Id('a')});
  EXPECT_EQ(u.size(), 3u);
  EXPECT_EQ(Ids(u.Add(Id('e'), "B", std::string(100, 'y'))),
            (std::vector<std::string>{Id('b'), Id('c'), Id('d')}));
  EXPECT_EQ(u.size(), 1u);
  EXPECT_EQ(u.bytes(), 100u);
  // The same message again (sent anew after a crash) replaces its record.
  EXPECT_TRUE(u.Add(Id('e'), "B", std::string(100, 'y')).empty());
  EXPECT_EQ(u.size(), 1u);
}

TEST_F(UnconfirmedTest, WaitsAcrossARestartAndPassesOverARecordCutShort) {
  {
    Unconfirmed u(env_, kPath, limits_);
    u.Add(Id('a'), "10.0.0.2", "one\r\ntwo").clear();
    u.Add(Id('b'), "10.0.0.3", "three").clear();
    u.Add(Id('c'), "10.0.0.2", "four").clear();
    EXPECT_TRUE(u.Confirm(Id('b'), "10.0.0.3"));
  }
  // A crash in the middle of the next record.
  ASSERT_TRUE(env_.AppendFile(kPath, "+" + Id('d') + " 8 10\r\n10.0.").ok());
  // A look from outside counts them and leaves the file as it is.
  std::string before, after;
  ASSERT_TRUE(env_.ReadFile(kPath, &before).ok());
  EXPECT_EQ(Unconfirmed::CountIn(env_, kPath), 2u);
  ASSERT_TRUE(env_.ReadFile(kPath, &after).ok());
  EXPECT_EQ(after, before);
  Unconfirmed again(env_, kPath, limits_);
  again.Load();
  EXPECT_EQ(again.size(), 2u);
  EXPECT_TRUE(again.Holds(Id('a')));
  EXPECT_TRUE(again.Holds(Id('c')));
  std::vector<Unconfirmed::Message> given_up;
  EXPECT_TRUE(again.TakeDue(&given_up).empty());  // a period from the restart
  env_.Advance(10);
  auto due = again.TakeDue(&given_up);
  ASSERT_EQ(Ids(due), (std::vector<std::string>{Id('a'), Id('c')}));
  EXPECT_EQ(due[0].payload, "one\r\ntwo");
  // The file was rewritten without the cut record: a third start reads the same.
  Unconfirmed third(env_, kPath, limits_);
  third.Load();
  EXPECT_EQ(third.size(), 2u);
  EXPECT_TRUE(third.Confirm(Id('a'), "10.0.0.2"));
  EXPECT_TRUE(third.Confirm(Id('c'), "10.0.0.2"));
  EXPECT_FALSE(env_.Stat(kPath).has_value());  // nothing waits: no file
}

TEST_F(UnconfirmedTest, KeepsItsFileSmallAsMessagesAreConfirmed) {
  Unconfirmed u(env_, kPath, {.max_messages = 256, .max_bytes = 1 << 20});
  const std::string payload(1000, 'p');
  for (int i = 0; i < 1000; ++i) {
    const std::string id = NewMessageId();
    u.Add(id, "B", payload).clear();
    EXPECT_TRUE(u.Confirm(id, "B"));
  }
  // Half of them stay: the file holds them and not much of what was confirmed.
  std::string text;
  for (int i = 0; i < 100; ++i) u.Add(NewMessageId(), "B", payload).clear();
  ASSERT_TRUE(env_.ReadFile(kPath, &text).ok());
  EXPECT_GE(text.size(), 100u * 1000);
  EXPECT_LT(text.size(), 2 * 100u * 1100 + 64 * 1024);
}

TEST(Receipts, AreExactlyTheIdentity) {
  const std::string id(32, 'a');
  std::string got;
  EXPECT_TRUE(ParseReceipt(ReceiptPayload(id), &got));
  EXPECT_EQ(got, id);
  for (const std::string& bad : std::vector<std::string>{
           ReceiptPayload(id) + "\r\n", ReceiptPayload(std::string(31, 'a')),
           ReceiptPayload(std::string(32, 'A')), "OLM-RECEIPT", FramePayload(id, "x")}) {
    EXPECT_FALSE(ParseReceipt(bad, &got)) << bad;
  }
}

}  // namespace
}  // namespace olm
