// Broker addresses and the owner-only settings and password files.
#include "postoffice/broker_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_family.h"

namespace olm {
namespace {

// The accepted forms keep port 1883 when none is given and drop the brackets from a v6 address; a
// bare v6 address, an empty host or port, port 0, port 65536 and a port with a non-digit are all
// refused.
TEST(BrokerAddress, Forms) {
  struct {
    const char* text;
    bool ok;
    const char* host;
    int port;
  } cases[] = {
      {"broker.example", true, "broker.example", 1883},
      {"127.0.0.1:8883", true, "127.0.0.1", 8883},
      {"[::1]:1884", true, "::1", 1884},
      {"[::1]", true, "::1", 1883},
      {"::1", false, "", 0},
      {"host:", false, "", 0},
      {":1883", false, "", 0},
      {"host:0", false, "", 0},
      {"host:65536", false, "", 0},
      {"host:12x", false, "", 0},
  };
  for (const auto& c : cases) {
    std::string host;
    int port = 0;
    ASSERT_EQ(ParseBrokerAddress(c.text, &host, &port), c.ok) << c.text;
    // For a refused address only the return value is checked, not what was left in host and port.
    if (!c.ok) continue;
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
}

class BrokerSettingsTest : public testing::Test {
 protected:
  // Writes the file under the test family's host tree, then sets its mode, so each test chooses
  // whether the file is owner-only or open to group or others.
  void Write(const std::string& rel, const std::string& text, mode_t mode) {
    family_.WriteHostFile(rel, text);
    ::chmod(family_.HostPathOf(rel).c_str(), mode);
  }
  TestFamily family_;
  FakeClockEnv env_{family_.Settings()};
};

// Keys match whatever their case and with blanks around "=", lines end in CRLF, and the password
// file is named by a family path while the CA file's leading "/" keeps it a host path.
TEST_F(BrokerSettingsTest, ReadsEveryKeyAndThePasswordFile) {
  Write("drive_c/PO/broker.ini",
        "broker = mqtt.example:8883\r\nUser=office-7\r\nPassword file=C:\\PO\\pw\r\n"
        "CA file=/etc/ssl/ca.pem\r\n",
        0600);
  // Mode 0400 counts as owner-only, and only the password file's first line is taken.
  Write("drive_c/PO/pw", "s3cret\r\nignored\r\n", 0400);
  BrokerSettings s;
  std::string why;
  ASSERT_TRUE(ReadBrokerSettings(env_, "C:\\PO\\broker.ini", &s, &why)) << why;
  EXPECT_EQ(s.host, "mqtt.example");
  EXPECT_EQ(s.port, 8883);
  EXPECT_EQ(s.user, "office-7");
  EXPECT_EQ(s.password, "s3cret");
  EXPECT_EQ(s.ca_file, "/etc/ssl/ca.pem");
}

// Each case opens exactly one file. The reason must name that file and its octal mode, must not
// contain the password, and the password stays empty even when only the password file is refused.
TEST_F(BrokerSettingsTest, RefusesFilesOthersCanReachAndSaysWhy) {
  struct {
    mode_t settings_mode, password_mode;
    const char* why;
  } cases[] = {
      {0644, 0600, "broker.ini is open to group or others (mode 0644)"},
      {0620, 0600, "broker.ini is open to group or others (mode 0620)"},
      {0600, 0640, "pw is open to group or others (mode 0640)"},
  };
  for (const auto& c : cases) {
    Write("drive_c/PO/broker.ini", "Broker=h\r\nPassword file=C:\\PO\\pw\r\n", c.settings_mode);
    Write("drive_c/PO/pw", "s3cret\r\n", c.password_mode);
    BrokerSettings s;
    std::string why;
    EXPECT_FALSE(ReadBrokerSettings(env_, "C:\\PO\\broker.ini", &s, &why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_EQ(why.find("s3cret"), std::string::npos);
    EXPECT_EQ(s.password, "");
  }
}

// Port 99999 is past 65535, so the "Broker" value is refused by name; a settings file that does
// not exist also fails.
TEST_F(BrokerSettingsTest, ABadAddressOrAMissingFileIsAnError) {
  Write("drive_c/PO/broker.ini", "Broker=host:99999\r\n", 0600);
  BrokerSettings s;
  std::string why;
  EXPECT_FALSE(ReadBrokerSettings(env_, "C:\\PO\\broker.ini", &s, &why));
  EXPECT_NE(why.find("\"Broker\" is not host[:port]"), std::string::npos) << why;
  EXPECT_FALSE(ReadBrokerSettings(env_, "C:\\PO\\missing.ini", &s, &why));
}

}  // namespace
}  // namespace olm
