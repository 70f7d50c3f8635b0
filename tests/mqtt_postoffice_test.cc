// Post offices of two family roots carry messages through a real Mosquitto on the
// loopback: delivery of each kind of message, over TLS checked against the family's
// authority, messages that wait at the broker for a computer that is away (also across a
// broker restart), a sender killed before the broker's acknowledgement, and the two
// checks of who sent a message.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/mqtt_broker.h"
#include "support/olm_run.h"
#include "support/test_family.h"

#ifdef OLM_WITH_MQTT
#include "postoffice/mqtt/mqtt_link.h"
#include "postoffice/relay_format.h"
#endif

namespace olm {
namespace {

constexpr char kA[] = "10.0.0.1";
constexpr char kB[] = "10.0.0.2";
constexpr char kC[] = "10.0.0.3";

class MqttPostOfficeTest : public testing::Test {
 protected:
  void SetUp() override {
#ifndef OLM_WITH_MQTT
    GTEST_SKIP() << "olm was built without libmosquitto";
#endif
    if (MosquittoBinary().empty()) GTEST_SKIP() << "mosquitto is not installed";
    for (const char* id : {kA, kB, kC}) broker_.AddUser(id);
    ASSERT_TRUE(broker_.Start()) << "mosquitto did not start";
    Arrange(a_, kA);
    Arrange(b_, kB);
  }

  void Arrange(TestFamily& f, const std::string& id) {
    f.WriteHostFile("drive_c/FileLoc",
                    "OLMC PO Input=C:\\PO\\input.POF\r\nSTATUS=C:\\STATUS\r\n"
                    "OLMC Data variables=C:\\Data\\vars\r\nOLMC PO Broker=C:\\PO\\broker.ini\r\n"
                    "Echo interface=C:\\Apps\\Echo.POF\r\nTemporary path=C:\\Temp\r\n"
                    "Trawlix interface=C:\\Apps\\Trawlix.interface.POF\r\n"
                    "Price list=C:\\Shop\\Prices\r\n");
    f.WriteHostFile("drive_c/STATUS", "Local ID=" + id + "\r\nPulse=1000\r\n");
    f.WriteHostFile("drive_c/Temp/.keep", "");
    f.WriteHostFile("drive_c/Shop/Prices",
                    "Apple=1.20, red or green\r\nPear=0.90\r\nPineapple=3.10, from afar\r\n");
    f.WriteHostFile("drive_c/Data/vars", "");
    f.WriteHostFile("drive_c/Apps/keep", "");
    f.WriteHostFile("drive_c/PO/broker.ini", "Broker=127.0.0.1:" + std::to_string(broker_.port()) +
                                                 "\r\nUser=" + id +
                                                 "\r\nPassword file=C:\\PO\\password\r\n");
    f.WriteHostFile("drive_c/PO/password", id + "-pw\n");
    ::chmod(f.HostPathOf("drive_c/PO/broker.ini").c_str(), 0600);
    ::chmod(f.HostPathOf("drive_c/PO/password").c_str(), 0600);
  }

  std::unique_ptr<BackgroundOlm> PostOffice(TestFamily& f) {
    auto office = std::make_unique<BackgroundOlm>(f, std::vector<std::string>{"postoffice"});
    EXPECT_TRUE(WaitUntil([&] {
      return Log(f).find("Connected to the broker") != std::string::npos;
    })) << office->err();
    return office;
  }
  static std::string Log(const TestFamily& f) {
    return f.ReadHostFile("drive_c/OLM/olm/PostOffice.log");
  }
  static std::string Var(TestFamily& f, const std::string& key) {
    return RunOlm(f, {"query", "C:\\Data\\vars", key}).out;
  }
  static bool InputEmpty(const TestFamily& f) {
    return f.ReadHostFile("drive_c/PO/input.POF").empty();
  }
  // Sends from the family through its post office's input file.
  static void Send(TestFamily& f, const std::string& to, const std::string& text) {
    ASSERT_EQ(RunOlm(f, {"send", to, text}).status, 0);
  }

#ifdef OLM_WITH_MQTT
  // A client of the broker as a third computer of the family, connected.
  std::unique_ptr<MqttLink> ConnectAsC() {
    BrokerSettings settings;
    settings.host = "127.0.0.1";
    settings.port = broker_.port();
    settings.user = kC;
    settings.password = std::string(kC) + "-pw";
    std::string why;
    auto link = MqttLink::Create(settings, kC, &why);
    EXPECT_TRUE(link) << why;
    if (link && !link->Connect(5, &why)) {
      ADD_FAILURE() << why;
      link.reset();
    }
    return link;
  }
  // Publishes and waits for the broker's acknowledgement.
  static void PublishAcknowledged(MqttLink& link, const std::string& topic,
                                  const std::string& payload) {
    int id = 0;
    std::string why;
    ASSERT_TRUE(link.Publish(topic, payload, &id, &why)) << why;
    ASSERT_TRUE(WaitUntil([&] {
      link.Wait(0.02);
      return link.Acknowledged(id);
    }));
  }
#endif

  TestBroker broker_;
  TestFamily a_, b_;
};

TEST_F(MqttPostOfficeTest, DeliversEachKindOfMessageToTheOtherComputer) {
  auto office_a = PostOffice(a_);
  auto office_b = PostOffice(b_);
  Send(a_, kB, "Data: Set, Prices searching completed, No");
  Send(a_, kB, "Data: Append serial, 10.0.0.1's Prices search result, Apple=1,20, fresh");
  Send(a_, kB, "Echo: hello, Echo");
  Send(a_, kB, "User: good morning");
  Send(a_, kB, "Data: Set, Prices searching completed, Yes");
  ASSERT_TRUE(WaitUntil([&] { return Var(b_, "Prices searching completed") == "Yes\n"; }));
  EXPECT_EQ(Var(b_, "10.0.0.1's Prices search result1"), "Apple=1,20, fresh\n");
  EXPECT_EQ(b_.ReadHostFile("drive_c/Apps/Echo.POF")
                .substr(b_.ReadHostFile("drive_c/Apps/Echo.POF").find("\r\n") + 2),
            "SET SOURCE = 10.0.0.1\r\nhello, Echo\r\n");
  EXPECT_TRUE(WaitUntil([&] { return office_b->out() == "10.0.0.1: good morning\n"; }))
      << office_b->out();
  EXPECT_TRUE(InputEmpty(a_));
  // An answer goes back the same way.
  Send(b_, kA, "Data: Set, Reply, from B");
  EXPECT_TRUE(WaitUntil([&] { return Var(a_, "Reply") == "from B\n"; }));
}

// Over TLS: the post offices check the broker's certificate against the family's
// authority named under "CA file"; a post office given another authority does not
// connect, and nothing reaches it.
TEST_F(MqttPostOfficeTest, CarriesMessagesOverTlsToBrokersItsAuthorityVouchesFor) {
  broker_.Stop();
  const std::string ca = broker_.UseTls();
  const std::string stranger = broker_.StrangerCa();
  if (ca.empty() || stranger.empty()) GTEST_SKIP() << "openssl could not make certificates";
  ASSERT_TRUE(broker_.Start()) << "mosquitto did not start with TLS";
  TestFamily c;
  Arrange(c, kC);
  for (auto [family, authority] :
       {std::pair<TestFamily*, std::string>{&a_, ca}, {&b_, ca}, {&c, stranger}}) {
    const std::string ini = family->ReadHostFile("drive_c/PO/broker.ini");
    family->WriteHostFile("drive_c/PO/broker.ini", ini + "CA file=" + authority + "\r\n");
  }
  auto office_a = PostOffice(a_);
  auto office_b = PostOffice(b_);
  Send(a_, kB, "Data: Set, Over TLS, Yes");
  EXPECT_TRUE(WaitUntil([&] { return Var(b_, "Over TLS") == "Yes\n"; }));

  BackgroundOlm office_c(c, {"postoffice"});
  Send(a_, kC, "Data: Set, Over TLS, Yes");
  EXPECT_TRUE(WaitUntil([&] { return Log(c).find("TLS error") != std::string::npos; }))
      << Log(c) << office_c.err();
  EXPECT_EQ(Log(c).find("Connected to the broker"), std::string::npos) << Log(c);
  EXPECT_EQ(Var(c, "Over TLS"), "\n");
}

TEST_F(MqttPostOfficeTest, ARemoteSearchAndAProbeGoThroughTheBroker) {
  BackgroundOlm trawlix(b_, {"--headless"}, TRAWLIX_BINARY);
  ASSERT_TRUE(WaitUntil([&] {
    return RunOlm(b_, {"query", "C:\\STATUS", "Trawlix running"}).out == "Yes\n";
  }));
  auto office_b = PostOffice(b_);
  auto office_a = PostOffice(a_);
  CliRun found = RunOlm(a_, {"search", "--timeout", "10", "--to", kB, "Price list", "APPLE"});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.out, "Apple\nPineapple\n");
  EXPECT_EQ(Var(a_, "Price list searching completed"), "Yes\n");
  Send(a_, kB, "Trawlix: !");
  EXPECT_TRUE(WaitUntil([&] { return office_a->out() == "10.0.0.2: !!\n"; })) << office_a->out();
}

TEST_F(MqttPostOfficeTest, MessagesWaitForAnAbsentComputerAcrossABrokerRestart) {
  { auto office_b = PostOffice(b_); }  // B's session now exists at the broker; B goes away
  auto office_a = PostOffice(a_);
  std::string batch;
  for (int i = 0; i < 100; ++i) {
    batch +=
        "send " + std::string(kB) + " 'Data: Append serial, Count, " + std::to_string(i) + "'\n";
  }
  ASSERT_EQ(RunOlm(a_, {"batch"}, batch).status, 0);
  ASSERT_TRUE(WaitUntil([&] { return InputEmpty(a_); }, 20));  // all acknowledged
  broker_.Stop();
  ASSERT_TRUE(broker_.Start());
  auto office_b = PostOffice(b_);
  ASSERT_TRUE(WaitUntil([&] { return Var(b_, "Count100") == "99\n"; }, 20));
  std::string all = RunOlm(b_, {"serial", "list", "C:\\Data\\vars", "Count"}).out;
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += std::to_string(i) + "\n";
  EXPECT_EQ(all, expected);
}

TEST_F(MqttPostOfficeTest, ASenderKilledBeforeTheAcknowledgementDeliversOnce) {
  auto office_b = PostOffice(b_);
  auto office_a = PostOffice(a_);
  broker_.Pause();  // the publish goes out; its acknowledgement cannot come
  Send(a_, kB, "Data: Append serial, Once, sent");
  ASSERT_TRUE(WaitUntil([&] { return a_.HostFileExists("drive_c/PO/input.POF.pending"); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the publish is on the wire
  office_a->Kill();
  broker_.Resume();
  ASSERT_TRUE(WaitUntil([&] { return Var(b_, "Once1") == "sent\n"; }));
  office_a = PostOffice(a_);  // finds the entry still there and sends it again
  ASSERT_TRUE(WaitUntil([&] { return InputEmpty(a_); }));
  EXPECT_TRUE(WaitUntil([&] { return Log(b_).find("Dropped a repeat") != std::string::npos; }))
      << Log(b_);
  EXPECT_EQ(Var(b_, "Once2"), "\n");
}

TEST_F(MqttPostOfficeTest, AMessageWhoseSourceHeaderIsNotItsSenderIsDroppedAndLogged) {
  auto office_b = PostOffice(b_);
  auto office_a = PostOffice(a_);
  ASSERT_EQ(RunOlm(a_, {"entry", "write", "C:\\PO\\input.POF",
                        "SET SOURCE = 10.0.0.9\r\nSENDTO [10.0.0.2] Data: Set, Forged, yes"})
                .status,
            0);
  Send(a_, kB, "Data: Set, Real, yes");
  ASSERT_TRUE(WaitUntil([&] { return Var(b_, "Real") == "yes\n"; }));
  EXPECT_EQ(Var(b_, "Forged"), "\n");
  EXPECT_NE(Log(b_).find("that came from 10.0.0.1: its source header names \"10.0.0.9\""),
            std::string::npos)
      << Log(b_);
}

#ifdef OLM_WITH_MQTT
TEST_F(MqttPostOfficeTest, TheBrokerRefusesAClientThatWritesUnderAnotherName) {
  auto office_b = PostOffice(b_);
  std::string why;
  auto link = ConnectAsC();
  ASSERT_TRUE(link);
  int id = 0;
  std::string forged = FramePayload(
      NewMessageId(), "SET SOURCE = 10.0.0.1\r\nSENDTO [10.0.0.2] Data: Set, Forged, yes\r\n");
  PublishAcknowledged(*link, TopicTo(kB, kA), forged);
  // Under its own name the same client is carried.
  std::string own = FramePayload(
      NewMessageId(), "SET SOURCE = 10.0.0.3\r\nSENDTO [10.0.0.2] Data: Set, Own, yes\r\n");
  ASSERT_TRUE(link->Publish(TopicTo(kB, kC), own, &id, &why)) << why;
  ASSERT_TRUE(WaitUntil([&] {
    link->Wait(0.02);
    return Var(b_, "Own") == "yes\n";
  }));
  EXPECT_EQ(Var(b_, "Forged"), "\n");
  EXPECT_NE(broker_.Log().find("Denied PUBLISH from 10.0.0.3"), std::string::npos);
}
#endif

#ifdef OLM_WITH_MQTT
// Another computer publishing under its own name: a payload whose text would read as a
// second entry (a second sender, a second message) and one over the size bound are both
// rejected and logged; a proper message behind them is carried.
TEST_F(MqttPostOfficeTest, APayloadThatWouldMakeTwoEntriesOrIsTooLongIsRejected) {
  auto office_b = PostOffice(b_);
  auto link = ConnectAsC();
  ASSERT_TRUE(link);
  auto publish = [&](const std::string& entry) {
    PublishAcknowledged(*link, TopicTo(kB, kC), FramePayload(NewMessageId(), entry));
  };
  for (const char* line_end : {"\r\n", "\r"}) {
    publish(std::string("SET SOURCE = 10.0.0.3\r\nSENDTO [10.0.0.2] Echo: hi") + line_end +
            "--- x" + line_end + "SET SOURCE = 10.0.0.1" + line_end +
            "SENDTO [10.0.0.2] Data: Set, Forged, yes\r\n");
  }
  publish("SET SOURCE = 10.0.0.3\r\nSENDTO [10.0.0.2] Data: Set, Big, " +
          std::string(kMaxPayloadBytes, 'x') + "\r\n");
  publish("SET SOURCE = 10.0.0.3\r\nSENDTO [10.0.0.2] Data: Set, Own, yes\r\n");
  ASSERT_TRUE(WaitUntil([&] { return Var(b_, "Own") == "yes\n"; }));
  EXPECT_EQ(Var(b_, "Forged"), "\n");
  EXPECT_EQ(Var(b_, "Big"), "\n");
  EXPECT_FALSE(b_.HostFileExists("drive_c/Apps/Echo.POF"));
  const std::string log = Log(b_);
  size_t rejected = 0;
  for (size_t at = 0; (at = log.find("it would be more than one entry", at)) != std::string::npos;
       ++at) {
    ++rejected;
  }
  EXPECT_EQ(rejected, 2u) << log;
  EXPECT_NE(log.find("bytes, over the " + std::to_string(kMaxPayloadBytes)), std::string::npos)
      << log;
}
#endif

#ifdef OLM_TEST_HOOKS
// The receiving post office ends (a test hook) after it wrote a message down and before
// it confirmed it. The sender, without a receipt, sends it again after "Receipt wait";
// the receiver, started again, drops the repeat and confirms it: the message arrives
// exactly once, and the sender's record of unconfirmed messages empties.
TEST_F(MqttPostOfficeTest, AReceiverKilledBeforeItsReceiptGetsTheMessageOnce) {
  for (TestFamily* f : {&a_, &b_}) {
    f->WriteHostFile("drive_c/PO/broker.ini",
                     f->ReadHostFile("drive_c/PO/broker.ini") + "Receipt wait=1\r\n");
  }
  auto office_a = PostOffice(a_);
  {
    BackgroundOlm doomed(b_, {"postoffice"}, "", {"OLM_TEST_EXIT_BEFORE_RECEIPT=1"});
    ASSERT_TRUE(WaitUntil([&] { return Log(b_).find("Connected") != std::string::npos; }));
    Send(a_, kB, "Data: Append serial, Once, sent");
    int status = 0;
    ASSERT_TRUE(WaitUntil([&] { return doomed.Ended(&status); })) << doomed.err();
    EXPECT_EQ(status, 86) << doomed.err();
  }
  EXPECT_EQ(Var(b_, "Once1"), "sent\n");  // written down before the end
  EXPECT_TRUE(a_.HostFileExists("drive_c/PO/input.POF.unconfirmed"));
  auto office_b = PostOffice(b_);
  ASSERT_TRUE(WaitUntil([&] { return !a_.HostFileExists("drive_c/PO/input.POF.unconfirmed"); }))
      << Log(a_);
  EXPECT_NE(Log(a_).find("again (send 2): no receipt yet"), std::string::npos) << Log(a_);
  EXPECT_NE(Log(b_).find("Dropped a repeat"), std::string::npos) << Log(b_);
  EXPECT_EQ(Var(b_, "Once1"), "sent\n");
  EXPECT_EQ(Var(b_, "Once2"), "\n");
}
#endif

#ifdef OLM_WITH_MQTT
// A receipt is outside input: one from another computer than the message went to, and
// one that names no identity, are ignored and logged; the receiver's own confirms it.
TEST_F(MqttPostOfficeTest, OnlyTheReceiversReceiptConfirmsAMessage) {
  { auto office_b = PostOffice(b_); }  // B's session waits at the broker; B is away
  auto office_a = PostOffice(a_);
  Send(a_, kB, "Data: Set, Confirmed, yes");
  std::string record;
  ASSERT_TRUE(WaitUntil([&] {
    record = a_.ReadHostFile("drive_c/PO/input.POF.unconfirmed");
    return record.size() > 33;
  }));
  const std::string id = record.substr(1, 32);
  auto unconfirmed = [&] {
    CliRun status = RunOlm(a_, {"status", "--json"});
    return nlohmann::json::parse(status.out)["broker"]["unconfirmed"];
  };
  EXPECT_EQ(unconfirmed(), 1);
  EXPECT_NE(RunOlm(a_, {"status"}).out.find("1 message sent waits for the receiver's receipt"),
            std::string::npos);

  auto link = ConnectAsC();
  ASSERT_TRUE(link);
  for (const std::string& payload : {ReceiptPayload(id), std::string("OLM-RECEIPT nonsense")}) {
    PublishAcknowledged(*link, TopicTo(kA, kC), payload);
  }
  EXPECT_TRUE(WaitUntil([&] {
    return Log(a_).find("Ignored a receipt from 10.0.0.3: not a message identity") !=
           std::string::npos;
  })) << Log(a_);
  EXPECT_NE(Log(a_).find("Ignored a receipt from 10.0.0.3 for message " + id +
                         ": no message of ours to 10.0.0.3 waits for it"),
            std::string::npos)
      << Log(a_);
  EXPECT_TRUE(a_.HostFileExists("drive_c/PO/input.POF.unconfirmed"));

  auto office_b = PostOffice(b_);
  ASSERT_TRUE(WaitUntil([&] { return Var(b_, "Confirmed") == "yes\n"; }));
  EXPECT_TRUE(WaitUntil([&] { return !a_.HostFileExists("drive_c/PO/input.POF.unconfirmed"); }))
      << Log(a_);
  EXPECT_EQ(unconfirmed(), 0);
}
#endif

// A broker that cannot be reached, or that refuses this computer: a run once says which
// broker and why on standard error and in its log, exits 8, and leaves what was for
// another computer in its input; a running post office says it on standard error too.
TEST_F(MqttPostOfficeTest, SaysWhichBrokerAndWhyWhenItCannotLink) {
  const std::string address = "127.0.0.1:" + std::to_string(broker_.port());
  struct Case {
    std::string name, broker_option, password, said;
  };
  const std::vector<Case> cases = {
      {"closed port", "127.0.0.1:1", "10.0.0.1-pw",
       "cannot reach the broker at 127.0.0.1:1: Connection refused"},
      {"wrong password", "", "not-the-password",
       "the broker at " + address + " refused the connection: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFamily family;
    Arrange(family, kA);
    family.WriteHostFile("drive_c/PO/password", c.password + "\n");
    ::chmod(family.HostPathOf("drive_c/PO/password").c_str(), 0600);
    Send(family, kB, "Data: Set, Waits, yes");
    std::vector<std::string> args = {"postoffice", "--once"};
    if (!c.broker_option.empty()) args.insert(args.end(), {"--broker", c.broker_option});
    CliRun run = RunOlm(family, args);
    EXPECT_EQ(run.status, 8) << run.err;
    EXPECT_NE(run.err.find("olm: postoffice: " + c.said), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("olm: postoffice: no link to the broker: " + c.said), std::string::npos)
        << run.err;
    EXPECT_NE(Log(family).find(c.said), std::string::npos) << Log(family);
    // Taken and put back: it waits for the next run, first in line.
    EXPECT_NE((family.ReadHostFile("drive_c/PO/input.POF") +
               family.ReadHostFile("drive_c/PO/input.POF.~entries"))
                  .find("SENDTO [10.0.0.2] Data: Set, Waits, yes"),
              std::string::npos);

    args.erase(args.begin() + 1);  // without --once: it keeps trying, and says why it waits
    BackgroundOlm running(family, args);
    EXPECT_TRUE(WaitUntil([&] { return running.err().find(c.said) != std::string::npos; }))
        << running.err();
  }
}

TEST_F(MqttPostOfficeTest, RefusesCredentialsThatOthersCanRead) {
  ::chmod(a_.HostPathOf("drive_c/PO/password").c_str(), 0644);
  CliRun run = RunOlm(a_, {"postoffice", "--once"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("password is open to group or others (mode 0644)"), std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace olm
