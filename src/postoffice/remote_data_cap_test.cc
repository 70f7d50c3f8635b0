// Another computer's "Data: " reports may grow this computer's data-variables databank
// only so far: once it holds the cap, a remote report that would add a key is dropped
// and logged, while remote changes and removals of keys it holds, and this computer's
// own reports, still land.
#include <gtest/gtest.h>

#include <string>

#include "postoffice/postoffice.h"
#include "support/expect_ok.h"
#include "support/messaging_fixture.h"
#include "support/test_family.h"

namespace olm {
namespace {

constexpr char kInput[] = "C:\\PO\\input.POF";
constexpr char kVars[] = "C:\\Data\\vars";

TEST(RemoteDataCap, ARemoteReportAddsNoKeyPastTheCap) {
  TestFamily family;
  family.WriteHostFile("drive_c/FileLoc",
                       "OLMC PO Input=C:\\PO\\input.POF\r\nSTATUS=C:\\STATUS\r\n"
                       "OLMC Data variables=C:\\Data\\vars\r\n");
  family.WriteHostFile("drive_c/STATUS", "Local ID=10.0.0.1\r\n");
  family.WriteHostFile("drive_c/PO/keep", "");
  std::string lines;
  for (int i = 1; i < 10000; ++i) lines += "Old" + std::to_string(i) + "=x\r\n";
  family.WriteHostFile("drive_c/Data/vars", lines);
  MessagingEnv env(family.Settings());
  Context ctx(env);
  std::string printed;
  PostOffice office(ctx, {}, [&](std::string_view s) { printed.append(s); });
  auto from = [](const std::string& id, const std::string& text) {
    return "SET SOURCE = " + id + "\r\nSENDTO [10.0.0.1] Data: " + text;
  };
  for (const std::string& entry : {
           from("10.0.0.9", "Set, Last, yes"),            // the 10,000th key
           from("10.0.0.9", "Set, Over, yes"),            // one too many
           from("10.0.0.9", "Append serial, List, one"),  // a new serial: one too many
           from("10.0.0.9", "Set, Old1, changed"),        // a key it holds
           from("10.0.0.9", "Remove, Old2"),
           from("10.0.0.1", "Set, Own, yes"),  // this computer's own report
           std::string("DO Data: Set, Local, yes"),
       }) {
    EXPECT_OK(ctx.file.WriteEntry(kInput, entry));
  }
  EXPECT_EQ(office.DeliverAll(), 7);
  EXPECT_EQ(ctx.data.Query(kVars, "Last"), "yes");
  EXPECT_EQ(ctx.data.Query(kVars, "Over"), "");
  EXPECT_EQ(ctx.data.Query(kVars, "List1"), "");
  EXPECT_EQ(ctx.data.Query(kVars, "Old1"), "changed");
  EXPECT_EQ(ctx.data.Query(kVars, "Old2"), "");
  EXPECT_EQ(ctx.data.Query(kVars, "Own"), "yes");
  EXPECT_EQ(ctx.data.Query(kVars, "Local"), "yes");
  std::string log;
  EXPECT_OK(env.ReadFile(env.ApplicationFolder() + "\\PostOffice.log", &log));
  for (const char* dropped : {"Set, Over, yes", "Append serial, List, one"}) {
    EXPECT_NE(log.find("as many as another computer's reports may add to: SENDTO [10.0.0.1] "
                       "Data: " +
                       std::string(dropped)),
              std::string::npos)
        << log;
  }
}

}  // namespace
}  // namespace olm
