// The messaging commands of olm run as processes: entries, receiving with its source,
// sending and control messages, and a batch in which the current source carries over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/olm_run.h"
#include "support/test_family.h"

namespace olm {
namespace {

class MessagingCliTest : public testing::Test {
 protected:
  MessagingCliTest() {
    family_.WriteHostFile("drive_c/FileLoc",
                          "OLMC PO Input=C:\\PO\\input.POF\r\nSTATUS=C:\\STATUS\r\n"
                          "Trawlix interface=C:\\Apps\\Trawlix.POF\r\n");
    family_.WriteHostFile("drive_c/STATUS", "Local ID=10.1.1.1\r\n");
    family_.WriteHostFile("drive_c/PO/keep", "");
    family_.WriteHostFile("drive_c/Apps/keep", "");
  }
  // Each call starts a new olm process on this family's drive, so state such as the current source
  // does not carry from one call to the next.
  CliRun Olm(const std::vector<std::string>& args, const std::string& input = "") {
    return RunOlm(family_, args, input);
  }
  TestFamily family_;
};

TEST_F(MessagingCliTest, Commands) {
  struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"interface-path", "Shop.POF"}, 0, "C:\\OLM\\olm\\Shop.POF\n"},
      {{"entry", "read", "C:\\Apps\\Trawlix.POF"}, 1, "\n"},
      {{"entry", "write", "C:\\Apps\\Trawlix.POF", "SET SOURCE = 9.9.9.9\r\nhello"}, 0, ""},
      {{"entry", "write", "C:\\Apps\\Trawlix.POF", "plain"}, 0, ""},
      {{"entry", "read", "C:\\Apps\\Trawlix.POF"}, 0, "SET SOURCE = 9.9.9.9\r\nhello\r\n\n"},
      {{"receive", "--source", "Trawlix"}, 0, "9.9.9.9\nhello\n"},
      {{"receive", "Trawlix", "0"}, 0, "plain\r\n\n"},
      {{"receive", "--source", "Trawlix"}, 1, "\n\n"},  // a new process: no source yet
      {{"receive", "Trawlix", "x"}, 2, ""},
      {{"send", "--from", "5.5.5.5", "1.2.3.4", "hi"}, 0, ""},
      {{"control", "--app", "Trawlix", "8"}, 0, ""},
      {{"control", "seven"}, 2, ""},
      {{"send", "1.2.3.4"}, 2, ""},
  };
  for (const auto& c : cases) {
    CliRun r = Olm(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << r.err;
    // Status 2 marks a rejected command line, whose output is not checked.
    if (c.status != 2) {
      EXPECT_EQ(r.out, c.out) << c.args[0];
    }
  }
  // `send --from` writes its own source header before SENDTO, while `control` uses the Local ID
  // from STATUS.
  EXPECT_EQ(family_.ReadHostFile("drive_c/PO/input.POF").find("--- Entry by TLP Default on "), 0u);
  std::string input = family_.ReadHostFile("drive_c/PO/input.POF");
  EXPECT_NE(input.find("\r\nSET SOURCE = 5.5.5.5\r\nSENDTO [1.2.3.4] hi\r\n"), std::string::npos);
  EXPECT_NE(input.find("\r\nSET SOURCE = 10.1.1.1\r\nDO Shell: Return, Trawlix: Echo reply\r\n"),
            std::string::npos);
}

// In one batch the sender of the message taken is the one a reply goes to.
TEST_F(MessagingCliTest, BatchCarriesTheCurrentSource) {
  Olm({"entry", "write", "C:\\Apps\\Trawlix.POF", "SET SOURCE = 9.9.9.9\r\n!"});
  Olm({"entry", "write", "C:\\Apps\\Trawlix.POF", "SET SOURCE = 7.7.7.7\r\nhello"});
  CliRun r = Olm({"--log", "io", "batch"},
                 "receive --source Trawlix\nreceive --source Trawlix\nreceive --source Trawlix\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "9.9.9.9\n\n7.7.7.7\nhello\n7.7.7.7\n\n");
  std::string input = family_.ReadHostFile("drive_c/PO/input.POF");
  EXPECT_NE(input.find("\r\nSET SOURCE = 10.1.1.1\r\nSENDTO [9.9.9.9] User:!!\r\n"),
            std::string::npos);
  std::string log = family_.ReadHostFile("drive_c/OLM/olm/Console_use.log");
  EXPECT_NE(log.find("| Recieved [hello]\r\n"), std::string::npos);
}

}  // namespace
}  // namespace olm
