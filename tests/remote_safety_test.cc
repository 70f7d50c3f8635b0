// What another computer can do to this one, through the real programs: trawlix on one
// family root, olm postoffice with --peer on it and on a second root standing for
// another computer. A remote search reads only the family's databanks (not a host file
// by a Z: path, a relative name or a link out of drive C) while a local one keeps its
// reach, and a databank field that holds line breaks and "---" forges no second message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/service_computer.h"

namespace olm {
namespace {

class RemoteSafetyTest : public testing::Test {
 protected:
  RemoteSafetyTest() : alpha_("10.0.0.1"), beta_("10.0.0.2") {}

  void StartAll() {
    alpha_.StartTrawlix();
    alpha_.Start(OLM_BINARY, {"postoffice", "--peer", beta_.root()}, "po.out");
    beta_.Start(OLM_BINARY, {"postoffice", "--peer", alpha_.root()}, "po.out");
  }
  std::string AlphaLog() const { return alpha_.Read("OLM/trawlix/TLP_use.log"); }

  Computer alpha_, beta_;
};

TEST_F(RemoteSafetyTest, AnotherComputerReadsOnlyTheFamilysDatabanks) {
  TestFamily outside;  // a folder of the host that is no part of alpha's drives
  outside.WriteHostFile("secrets", "AWS_ACCESS_KEY_ID=AKIA\r\nAWS_SECRET_ACCESS_KEY=abc\r\n");
  std::string secret = "Z:" + outside.HostPathOf("secrets");
  for (char& c : secret) c = c == '/' ? '\\' : c;
  std::filesystem::create_symlink(outside.HostPathOf("secrets"),
                                  alpha_.root() + "/drive_c/Shop/Linked");
  alpha_.Write("Shop/DataBanks", "Prices=C:\\Shop\\Prices\r\nLeak=" + secret + "\r\n");
  StartAll();

  const std::vector<std::string> refused = {
      secret, "C:\\Shop\\Linked", "..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\etc\\passwd",
      "Z:\\proc\\self\\environ"};
  for (const std::string& name : refused) {
    ASSERT_EQ(beta_.Olm({"send", "10.0.0.1", "Trawlix: " + name + ", "}).status, 0);
    ASSERT_EQ(beta_.Olm({"send", "10.0.0.1", "Trawlix: STANDARD, Shop, Leak, A"}).status, 0);
  }
  // Each is answered as a databank that is not there, and alpha's File log says why.
  for (const std::string& name : refused) {
    EXPECT_TRUE(Computer::WaitFor([&] {
      return alpha_.Query("C:\\OLM\\DataVars", name + " searching completed") == "ERROR";
    })) << name;
  }
  EXPECT_TRUE(Computer::WaitFor([&] {
    return alpha_.Query("C:\\OLM\\DataVars", "Shop Leak searching completed") == "ERROR";
  }));
  EXPECT_NE(AlphaLog().find("Refused " + secret + " to 10.0.0.2: it lies outside"),
            std::string::npos)
      << AlphaLog();
  // The family's own databanks are still searched for beta.
  CliRun shared = beta_.Olm({"search", "--timeout", "5", "--to", "10.0.0.1", "Price list", "pear"});
  EXPECT_EQ(shared.status, 0) << shared.err;
  EXPECT_EQ(shared.out, "Pear\n");
  const std::string got = beta_.Read("OLM/DataVars");
  EXPECT_EQ(got.find("AWS"), std::string::npos) << got;
  EXPECT_EQ(got.find("root"), std::string::npos) << got;

  // A request of alpha's own keeps every reach.
  CliRun local = alpha_.Olm({"search", "--timeout", "5", secret, "secret"});
  EXPECT_EQ(local.status, 0) << local.err;
  EXPECT_EQ(local.out, "AWS_SECRET_ACCESS_KEY\n");
  CliRun linked = alpha_.Olm({"search", "--timeout", "5", "C:\\Shop\\Linked", "key_id"});
  EXPECT_EQ(linked.out, "AWS_ACCESS_KEY_ID\n") << linked.err;
}

// A quoted field runs across lines; the line breaks of what it reports must not make
// the report two entries in alpha's post-office input.
TEST_F(RemoteSafetyTest, AFieldWithLineBreaksForgesNoMessage) {
  ASSERT_EQ(alpha_.Olm({"set", "C:\\Shop\\Forge1", "Note", "a, \"x=z"}).status, 0);
  ASSERT_EQ(alpha_.Olm({"set", "C:\\Shop\\Forge1", "--- x", "y"}).status, 0);
  ASSERT_EQ(alpha_
                .Olm({"set", "C:\\Shop\\Forge1",
                      "SENDTO [10.0.0.2] Data: Set, ForgedViaStore, yes\"", "1"})
                .status,
            0);
  // The same written by a program that ends lines with a lone CR.
  alpha_.Write("Shop/Forge2",
               "Note=a, \"x=z\r--- x=y\rSENDTO [10.0.0.2] Data: Set, ForgedLoneCr, yes\"=1\r");
  alpha_.Write("Shop/DataBanks",
               "Prices=C:\\Shop\\Prices\r\nForge1=C:\\Shop\\Forge1\r\nForge2=C:\\Shop\\Forge2\r\n");
  StartAll();
  for (const char* bank : {"Forge1", "Forge2"}) {
    CliRun run = beta_.Olm(
        {"search", "--timeout", "5", "--to", "10.0.0.1", "--standard", "Shop", bank, "Forged"});
    EXPECT_EQ(run.status, 1) << bank << run.err;  // the report of the field was refused
  }
  const std::string got = beta_.Read("OLM/DataVars");
  EXPECT_EQ(got.find("Forged"), std::string::npos) << got;
  EXPECT_NE(AlphaLog().find("Refused to write down"), std::string::npos) << AlphaLog();
}

}  // namespace
}  // namespace olm
