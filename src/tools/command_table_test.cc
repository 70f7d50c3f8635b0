// The command table: argument counts read from the usage, subcommand look-up, strict
// numbers, and the rule from a result to output and exit status.
#include "tools/command_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_local_id.h"
#include "support/test_family.h"

namespace olm {
namespace {

// Each factory derives the status from its content; only WithStatus overrides it. None of these
// results is a usage error.
TEST(CommandResultTest, OutputAndStatusFollowTheResult) {
  struct Case {
    CommandResult result;
    std::string output;
    int status;
  };
  // The empty cases tell the factories apart: Text("") still prints an LF, while Lines({}) prints
  // nothing at all.
  const Case cases[] = {
      {CommandResult::Nothing(), "", 0},
      {CommandResult::Text("C:\\x y"), "C:\\x y\n", 0},
      {CommandResult::Text(""), "\n", 1},
      {CommandResult::Number(-3), "-3\n", 0},
      {CommandResult::Number(0), "0\n", 1},
      {CommandResult::Bool(true), "True\n", 0},
      {CommandResult::Bool(false), "False\n", 1},
      {CommandResult::Lines({"a", ""}), "a\n\n", 0},
      {CommandResult::Lines({}), "", 1},
      {CommandResult::Number(0).WithStatus(0), "0\n", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result.output, c.output);
    EXPECT_EQ(c.result.status, c.status) << c.output;
    EXPECT_FALSE(c.result.usage_error());
  }
  EXPECT_TRUE(CommandResult::UsageError("x").usage_error());
}

TEST(ParseNumberTest, AcceptsOnlyWholeNumbersInRange) {
  EXPECT_EQ(ParseNumber("12"), 12);
  EXPECT_EQ(ParseNumber("-5"), -5);
  EXPECT_EQ(ParseNumber("2147483647"), 2147483647);
  // The minimum is written as -2147483647 - 1 because 2147483648 does not fit in int, so the
  // literal -2147483648 would have a wider type.
  EXPECT_EQ(ParseNumber("-2147483648"), -2147483647 - 1);
  for (const char* bad : {"", "2147483648", "+1", " 1", "1 ", "1x", "0x10", "1.5", "-"}) {
    EXPECT_EQ(ParseNumber(bad), std::nullopt) << "'" << bad << "'";
  }
}

// echo wraps each argument in angle brackets, so word boundaries and counts show in the output.
// With no arguments it returns Text(""), which prints "\n".
class CommandTableTest : public testing::Test {
 protected:
  CommandTableTest() {
    auto echo = [](Context&, CommandArgs a) {
      std::string joined;
      for (const std::string& w : a) joined += "<" + w + ">";
      return CommandResult::Text(joined);
    };
    table_.Add("one", "A", "", echo);
    // This usage gives min 1 and max 4, which the cases with one, four and five words check.
    table_.Add("opt", "A [B] [C D]", "", echo);
    table_.Add("many", "A [REST...]", "", echo);
    table_.Add("none", "", "", echo);
    // "grp" exists only as the group of these two subcommands, which exercises the "needs a
    // subcommand" and "unknown subcommand" errors.
    table_.Add("grp go", "X", "", echo);
    table_.Add("grp stop", "", "", echo);
    // Reading a[0] is within bounds because the usage "N" sets min_args to 1, so Find rejects a
    // call with no argument first.
    table_.Add("num", "N", "", [](Context&, CommandArgs a) {
      auto n = ParseNumber(a[0]);
      return n ? CommandResult::Number(*n) : NotANumber("N", a[0]);
    });
  }

  CommandResult Run(std::vector<std::string> words) { return table_.Run(ctx_, words); }

  TestFamily family_;
  PosixEnv env_{family_.Settings()};
  FakeLocalId local_id_;
  Context ctx_{env_, local_id_};
  CommandTable table_;
};

// Every usage error must come with empty output, whether it comes from the look-up, the argument
// count or the handler itself.
TEST_F(CommandTableTest, FindsCommandsAndCountsArguments) {
  struct Case {
    std::vector<std::string> words;
    std::string output;  // empty: a usage error is expected
    std::string error;   // a part of the usage error's message
  };
  const Case cases[] = {
      {{"one", "a b"}, "<a b>\n", ""},
      {{"one"}, "", "usage: one A"},
      {{"one", "a", "b"}, "", "usage: one A"},
      {{"opt", "a"}, "<a>\n", ""},
      {{"opt", "a", "b", "c", "d"}, "<a><b><c><d>\n", ""},
      {{"opt", "a", "b", "c", "d", "e"}, "", "usage: opt A [B] [C D]"},
      {{"many", "a", "b", "c", "d", "e", "f"}, "<a><b><c><d><e><f>\n", ""},
      {{"many"}, "", "usage: many A [REST...]"},
      {{"none"}, "\n", ""},
      {{"grp", "go", "x"}, "<x>\n", ""},
      {{"grp", "stop"}, "\n", ""},
      {{"grp", "stop", "x"}, "", "usage: grp stop"},
      {{"grp"}, "", "grp needs a subcommand: go, stop"},
      {{"grp", "jump"}, "", "unknown grp subcommand 'jump'"},
      {{"nothing"}, "", "unknown command 'nothing'"},
      {{}, "", "no command"},
      {{"num", "7"}, "7\n", ""},
      {{"num", "7e"}, "", "num: N must be a whole number, not '7e' (usage: num N)"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& w : c.words) joined += w + " ";
    CommandResult r = Run(c.words);
    if (c.output.empty()) {
      EXPECT_TRUE(r.usage_error()) << joined;
      EXPECT_NE(r.error.find(c.error), std::string::npos) << joined << "-> " << r.error;
      EXPECT_EQ(r.output, "") << joined;
    } else {
      EXPECT_FALSE(r.usage_error()) << joined << "-> " << r.error;
      EXPECT_EQ(r.output, c.output) << joined;
    }
  }
}

// A command that shows how its line was read: positional arguments, then each option.
CommandResult Describe(Context&, const CommandCall& call) {
  std::string out;
  for (const std::string& w : call.args) out += "<" + w + ">";
  for (const char* flag : {"source", "once"}) {
    if (call.Flag(flag)) out += std::string(" ") + flag;
  }
  // "--from" with its dashes and "to" without them are both looked up through OptionName. The name
  // is printed as written here, so the output shows "--from=" but "to=".
  for (const char* name : {"--from", "to"}) {
    if (auto v = call.Value(name)) out += " " + std::string(name) + "=" + *v;
  }
  for (const std::string& peer : call.Values("peer")) out += " peer=" + peer;
  return CommandResult::Text(out);
}

TEST_F(CommandTableTest, ReadsDeclaredOptions) {
  table_.AddWithOptions("receive", "[--source] APP [TYPE]", "", Describe);
  table_.AddWithOptions("send", "[--from SRC] TO TEXT", "", Describe);
  table_.AddWithOptions("po", "[--once] [--peer ROOT]...", "", Describe);
  table_.AddWithOptions("ask", "--to ID [--from SRC] DB", "", Describe);
  struct Case {
    std::vector<std::string> words;
    std::string output;  // empty: a usage error is expected
    std::string error;
  };
  // "receive --source" fails the count because the flag takes no value, which leaves APP missing.
  // "send -x -" shows that single-dash words are positional. The po case mixes "--peer /a" with
  // "--peer=/b" and keeps their order.
  const Case cases[] = {
      {{"receive", "App"}, "<App>\n", ""},
      {{"receive", "--source", "App", "T"}, "<App><T> source\n", ""},
      {{"receive", "App", "--source"}, "<App> source\n", ""},
      {{"receive", "--", "--source"}, "<--source>\n", ""},
      {{"receive", "--source=1", "App"}, "", "receive: --source takes no value"},
      {{"receive", "--source", "--source", "App"}, "", "--source given twice"},
      {{"receive", "--src", "App"}, "", "receive: unknown option '--src'"},
      {{"receive", "--source"}, "", "usage: receive [--source] APP [TYPE]"},
      {{"send", "To", "--from", "1.2.3.4", "a b"}, "<To><a b> --from=1.2.3.4\n", ""},
      {{"send", "--from=", "To", "x"}, "<To><x> --from=\n", ""},
      {{"send", "To", "x", "--from"}, "", "send: --from needs SRC"},
      {{"send", "-x", "-"}, "<-x><->\n", ""},
      {{"po"}, "\n", ""},
      {{"po", "--peer", "/a", "--once", "--peer=/b"}, " once peer=/a peer=/b\n", ""},
      {{"po", "extra"}, "", "usage: po [--once] [--peer ROOT]..."},
      {{"ask", "--to", "9", "Db"}, "<Db> to=9\n", ""},
      {{"ask", "Db"}, "", "ask: --to is required"},
      // Commands without options take every word as it stands.
      {{"one", "--x"}, "<--x>\n", ""},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& w : c.words) joined += w + " ";
    CommandResult r = Run(c.words);
    if (c.output.empty()) {
      EXPECT_TRUE(r.usage_error()) << joined;
      EXPECT_NE(r.error.find(c.error), std::string::npos) << joined << "-> " << r.error;
    } else {
      EXPECT_FALSE(r.usage_error()) << joined << "-> " << r.error;
      EXPECT_EQ(r.output, c.output) << joined;
    }
  }
}

// The handler's status of kUsageStatus comes without the usage flag, so Run neither treats it as a
// usage error nor adds the name and usage.
TEST_F(CommandTableTest, StreamsOutputAndKeepsItsOwnStatusApartFromUsage) {
  table_.AddWithOptions("count", "[--to N]", "", [](Context&, const CommandCall& call) {
    // The loop prints the digits from '1' up to the first character of --to. Without --to,
    // value_or gives "0", so nothing is printed.
    for (char c = '1'; c <= call.Value("to").value_or("0")[0]; ++c) call.Print({&c, 1});
    return CommandResult::Text("done").WithStatus(kUsageStatus);
  });
  std::vector<std::string> words = {"count", "--to", "3"};
  std::string streamed;
  CommandResult r =
      table_.Run(ctx_, words, [&](std::string_view bytes) { streamed.append(bytes); });
  EXPECT_EQ(streamed, "123");
  EXPECT_EQ(r.output, "done\n");
  EXPECT_EQ(r.status, kUsageStatus);
  EXPECT_FALSE(r.usage_error());
  // Without a sink the streamed bytes come first in the output.
  EXPECT_EQ(Run(words).output, "123done\n");
}

// The command added before any BeginGroup gets an empty group. AddWithOptions takes the current
// group just as Add does.
TEST_F(CommandTableTest, GroupsCommandsForHelp) {
  CommandTable t;
  t.Add("a", "", "", [](Context&, CommandArgs) { return CommandResult::Nothing(); });
  t.BeginGroup("Store");
  t.Add("b", "", "", [](Context&, CommandArgs) { return CommandResult::Nothing(); });
  t.BeginGroup("Messaging");
  t.AddWithOptions("c", "", "", Describe);
  ASSERT_EQ(t.commands().size(), 3u);
  EXPECT_EQ(t.commands()[0].group, "");
  EXPECT_EQ(t.commands()[1].group, "Store");
  EXPECT_EQ(t.commands()[2].group, "Messaging");
}

}  // namespace
}  // namespace olm
