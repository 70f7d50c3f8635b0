// The post office routes each entry it takes: an entry that another program appends to
// the input while the office is sending through the broker is routed on its own, never
// taken as another's and dropped; an entry the broker did not acknowledge goes out
// again, first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/context.h"
#include "postoffice/broker_relay.h"
#include "postoffice/postoffice.h"
#include "support/expect_ok.h"
#include "support/messaging_fixture.h"

namespace olm {
namespace {

constexpr char kInput[] = "C:\\PO\\input.POF";

// A broker that acknowledges what it is told to, and lets a test act while a message is
// on its way (another program appending to the input at that moment).
class FakeRelay : public BrokerRelay {
 public:
  bool Send(std::string_view to, std::string_view entry, double, std::string* why) override {
    if (during_send) std::exchange(during_send, nullptr)();
    if (refuse > 0) {
      --refuse;
      *why = "no acknowledgement";
      return false;
    }
    sent.push_back(std::string(to) + " " + std::string(entry));
    return true;
  }
  void Sent() override {}
  bool Next(Arrival*) override { return false; }
  void Delivered() override {}
  void Wait(double) override {}
  bool WatchFile(const std::string&) override { return true; }
  bool connected() const override { return true; }
  double quiet_seconds() const override { return 0; }

  std::function<void()> during_send;
  int refuse = 0;
  std::vector<std::string> sent;
};

class PostOfficeRouteTest : public testing::Test {
 protected:
  // The family, ready before the office reads its input's path.
  struct Prepared : TestFamily {
    Prepared() {
      WriteHostFile("drive_c/FileLoc", "OLMC PO Input=C:\\PO\\input.POF\r\nSTATUS=C:\\STATUS\r\n");
      WriteHostFile("drive_c/STATUS", "Local ID=10.0.0.1\r\n");
      WriteHostFile("drive_c/PO/keep", "");
    }
  };
  PostOfficeRouteTest() {
    auto relay = std::make_unique<FakeRelay>();
    relay_ = relay.get();
    office_.LinkBroker(std::move(relay));
  }
  // Another program's entry, written by its own process state.
  void Append(const std::string& text) {
    MessagingEnv env(family_.Settings());
    Context other(env);
    EXPECT_OK(other.file.WriteEntry(kInput, text));
  }

  Prepared family_;
  MessagingEnv env_{family_.Settings()};
  Context home_{env_};
  std::string printed_;
  PostOffice office_{home_, {}, [this](std::string_view s) { printed_.append(s); }};
  FakeRelay* relay_ = nullptr;
};

TEST_F(PostOfficeRouteTest, EntryAppendedWhileSendingIsRoutedOnItsOwn) {
  Append("SENDTO [10.0.1.35] Data: Set, first, Yes");
  // The input has just emptied (the first entry is taken) when the second arrives.
  relay_->during_send = [this] { Append("SENDTO [10.0.1.35] Data: Set, second, Yes"); };
  EXPECT_EQ(office_.DeliverAll(), 2);
  ASSERT_EQ(relay_->sent.size(), 2u);
  EXPECT_NE(relay_->sent[0].find("first"), std::string::npos);
  EXPECT_NE(relay_->sent[1].find("second"), std::string::npos);
  EXPECT_EQ(printed_.find("dropped"), std::string::npos) << printed_;
  EXPECT_EQ(office_.DeliverAll(), 0);
}

TEST_F(PostOfficeRouteTest, UnacknowledgedEntryGoesOutAgainFirst) {
  Append("SENDTO [10.0.1.35] Data: Set, first, Yes");
  Append("SENDTO [10.0.1.35] Data: Set, second, Yes");
  relay_->refuse = 1;
  EXPECT_EQ(office_.DeliverAll(), 0);
  EXPECT_TRUE(relay_->sent.empty());
  EXPECT_EQ(office_.DeliverAll(), 2);
  ASSERT_EQ(relay_->sent.size(), 2u);
  EXPECT_NE(relay_->sent[0].find("first"), std::string::npos);
  EXPECT_NE(relay_->sent[1].find("second"), std::string::npos);
  EXPECT_EQ(printed_.find("dropped"), std::string::npos) << printed_;
}

}  // namespace
}  // namespace olm
