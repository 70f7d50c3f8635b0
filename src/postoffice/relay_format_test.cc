// Topics, message framing and the two records of the broker relay.
#include "postoffice/relay_format.h"

#include <gtest/gtest.h>

#include "support/test_family.h"

namespace olm {
namespace {

TEST(RelayFormat, TopicsCarryReceiverAndSender) {
  EXPECT_EQ(TopicTo("10.0.0.2", "10.0.0.1"), "olm/10.0.0.2/from/10.0.0.1");
  EXPECT_EQ(TopicForReceiver("B"), "olm/B/from/+");
  std::string to, from;
  ASSERT_TRUE(ParseTopic("olm/10.0.0.2/from/10.0.0.1", &to, &from));
  EXPECT_EQ(to, "10.0.0.2");
  EXPECT_EQ(from, "10.0.0.1");
  // Each fails one rule: an empty sender, an empty receiver, a middle other than "/from/", a
  // prefix other than "olm/", and a sender holding "/".
  for (const char* bad :
       {"olm/B/from/", "olm//from/A", "olm/B/to/A", "x/B/from/A", "olm/B/from/A/x"}) {
    EXPECT_FALSE(ParseTopic(bad, &to, &from)) << bad;
  }
  EXPECT_FALSE(AddressableId("a+b"));
  EXPECT_FALSE(AddressableId(""));
  // Spaces are allowed: only "/", "+", "#" and NUL are refused.
  EXPECT_TRUE(AddressableId("Office PC 7"));
}

TEST(RelayFormat, FramedPayloadRoundTripsAndRejectsOthers) {
  std::string id = NewMessageId();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_NE(id, NewMessageId());
  std::string entry = "SET SOURCE = A\r\nSENDTO [B] Data: Set, K, V\r\n";
  std::string got_id, got_entry;
  ASSERT_TRUE(UnframePayload(FramePayload(id, entry), &got_id, &got_entry));
  EXPECT_EQ(got_id, id);
  EXPECT_EQ(got_entry, entry);
  // Refused in turn: an empty payload, an entry without the frame, an ID of three digits, and one
  // with upper-case digits.
  for (const char* bad : {"", "SET SOURCE = A\r\nDO x", "OLM-MESSAGE 123\r\nx",
                          "OLM-MESSAGE 0123456789abcdef0123456789ABCDEF\r\nx"}) {
    EXPECT_FALSE(UnframePayload(bad, &got_id, &got_entry)) << bad;
  }
}

class RelayRecordTest : public testing::Test {
 protected:
  TestFamily family_;
  FakeClockEnv env_{family_.Settings()};
};

TEST_F(RelayRecordTest, SeenRecordSurvivesARestartAndStaysBounded) {
  std::vector<std::string> ids;
  for (int i = 0; i < 9; ++i) ids.push_back(NewMessageId());
  {
    SeenRecord seen(env_, "C:\\seen", 4);
    seen.Load();
    for (const std::string& id : ids) seen.Add(id);
  }
  SeenRecord again(env_, "C:\\seen", 4);
  again.Load();
  // After the rewrite at the eighth ID the file holds IDs 4 to 7 and the ninth is appended; Load
  // reads all five and forgets the oldest past 4, so only 5 to 8 are seen.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(again.Seen(ids[i]), i >= 5) << i;
  // The file was rewritten once it held eight lines, so it never grows past twice the bound.
  EXPECT_LE(family_.ReadHostFile("drive_c/seen").size(), 8u * 34);
}

TEST_F(RelayRecordTest, PendingIdentityIsKeptForTheSameEntryOnly) {
  PendingRecord pending(env_, "C:\\pending");
  std::string first = pending.IdFor("SET SOURCE = A\r\nSENDTO [B] x\r\n");
  // A fresh record on the same path gives the same ID, so the identity lives in the file and
  // outlasts a restart.
  EXPECT_EQ(PendingRecord(env_, "C:\\pending").IdFor("SET SOURCE = A\r\nSENDTO [B] x\r\n"), first);
  // A different entry replaces the record, so after this even the first entry would get a new ID.
  EXPECT_NE(pending.IdFor("SET SOURCE = A\r\nSENDTO [B] y\r\n"), first);
  pending.Clear();
  EXPECT_FALSE(family_.HostFileExists("drive_c/pending"));
}

}  // namespace
}  // namespace olm
