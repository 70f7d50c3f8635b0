// The olm program run as a process: options, exit statuses, batch scripts and --help,
// on a throw-away family root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/olm_run.h"
#include "support/spawn.h"
#include "support/test_family.h"
#include "tools/commands.h"

extern char** environ;

namespace olm {
namespace {

// Brackets each argument and follows it with a space, so empty arguments and arguments with spaces
// stay visible in failure messages: {"host-path", "C:\\x"} gives "[host-path] [C:\x] ", and no
// arguments give "".
std::string Joined(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += "[" + a + "] ";
  return s;
}

// Runs olm once per case. A usage error (status 2) must write a message starting "olm: ", and
// every other status must leave standard error empty, so the status-1 case signals only through
// its status and a blank output line.
TEST(OlmCliTest, ExitStatusFollowsResultOrUsageError) {
  TestFamily family;
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;  // nullptr: not checked
  };
  // The host folder that stands for drive C: under this family's root. It is used at the end,
  // where the expected output depends on the root and cannot sit in a const char* case.
  const std::string c_drive = family.root() + "/drive_c";
  // Status 1 comes from a UNC path host-path cannot map. Status 2 covers these cases: no command,
  // an unknown command, a missing key or an extra path, a non-numeric line number "3x", an
  // eleven-digit serial number, a missing or unknown serial subcommand, unknown --log categories
  // (a trailing comma leaves an empty one), --log with no value, an unknown option, batch with two
  // files and batch with a script that does not exist.
  const Case cases[] = {
      {{"host-path", "C:\\FileLoc"}, 0, nullptr},  // output checked below
      {{"host-path", "\\\\server\\share"}, 1, "\n"},
      {{"--log", "file,io", "--log=status", "host-path", "C:\\x"}, 0, nullptr},
      {{"lines", "C:\\Nothing"}, 0, "0\n"},
      {{}, 2, ""},
      {{"frobnicate"}, 2, ""},
      {{"query", "C:\\Shop\\Prices"}, 2, ""},
      {{"host-path", "C:\\a", "C:\\b"}, 2, ""},
      {{"line", "C:\\Shop\\Prices", "3x"}, 2, ""},
      {{"serial", "remove-number", "C:\\Shop\\Prices", "Item", "99999999999"}, 2, ""},
      {{"serial"}, 2, ""},
      {{"serial", "bogus", "C:\\Shop\\Prices", "Item"}, 2, ""},
      {{"--log", "bogus", "host-path", "C:\\x"}, 2, ""},
      {{"--log", "data,", "host-path", "C:\\x"}, 2, ""},
      {{"--log"}, 2, ""},
      {{"--verbose", "host-path", "C:\\x"}, 2, ""},
      {{"batch", "a", "b"}, 2, ""},
      {{"batch", family.root() + "/no-such-script"}, 2, ""},
  };
  for (const Case& c : cases) {
    CliRun run = RunOlm(family, c.args);
    // The arguments and standard error go into the failure message, so a failing case can be
    // identified.
    EXPECT_EQ(run.status, c.status) << Joined(c.args) << run.err;
    if (c.out != nullptr) {
      EXPECT_EQ(run.out, c.out) << Joined(c.args);
    }
    if (c.status == 2) {
      EXPECT_TRUE(run.err.starts_with("olm: ")) << Joined(c.args) << run.err;
    } else {
      EXPECT_EQ(run.err, "") << Joined(c.args);
    }
  }
  // "C:\FileLoc" maps to "<root>/drive_c/FileLoc": the drive letter picks the drive_c folder, and
  // backslashes become slashes.
  EXPECT_EQ(RunOlm(family, {"host-path", "C:\\FileLoc"}).out, c_drive + "/FileLoc\n");
}

TEST(OlmCliTest, WritesTheStoreRefusesAreUsageErrors) {
  TestFamily family;
  // Each key or value holds a CR, an LF or an '=' in a key. Any of these would let one command add
  // a line of its own to the CRLF key=value file, so each must exit 2 and report that nothing was
  // written.
  const std::vector<std::vector<std::string>> refused = {
      {"set", "C:\\Inj", "c", "3\r\nb=HIJACK"},
      {"set", "C:\\Inj", "k=x", "1"},
      {"remove", "C:\\Inj", "k\n"},
      {"serial", "append", "C:\\Inj", "b", "1\nb=HIJACK"},
      {"serial", "add", "C:\\Inj", "b\r", "1", "1"},
  };
  for (const auto& args : refused) {
    CliRun run = RunOlm(family, args);
    EXPECT_EQ(run.status, 2) << Joined(args);
    EXPECT_NE(run.err.find("nothing written"), std::string::npos) << Joined(args) << run.err;
  }
  // No databank file was even created for the refused writes.
  EXPECT_FALSE(family.HostFileExists("drive_c/Inj"));
}

TEST(OlmCliTest, PathsTheHostCannotHoldAreSaidSo) {
  TestFamily family;
  // Paths with no host name: a device name with a colon, a two-letter drive, a 300-character
  // component, an empty drive letter and a colon inside a component. Each must exit 2 with the
  // same message.
  const std::vector<std::vector<std::string>> cases = {
      {"set", "NUL:", "k", "v"},
      {"query", "CC:\\..\\x", "k"},
      {"set", "C:\\" + std::string(300, 'x'), "k", "v"},
      {"host-path", ":\\x"},
      {"free-path", "C:\\a:b"},
  };
  for (const auto& args : cases) {
    CliRun run = RunOlm(family, args);
    EXPECT_EQ(run.status, 2) << Joined(args);
    EXPECT_NE(run.err.find("the host cannot hold this path"), std::string::npos)
        << Joined(args) << run.err;
  }
  // Nothing landed anywhere (the current folder of olm included).
  EXPECT_FALSE(family.HostFileExists("drive_c/NUL:"));
  EXPECT_FALSE(family.HostFileExists("drive_c/OLM/olm/NUL:"));
}

TEST(OlmCliTest, BatchRunsPastBadLinesAndNamesThem) {
  TestFamily family;
  const std::string c_drive = family.root() + "/drive_c";
  CliRun run = RunOlm(family, {"batch"},
                      "# a comment\n"
                      "\n"
                      " \t\n"
                      "  # an indented comment\r\n"
                      "host-path 'C:\\My Folder\\a''b'\r\n"
                      "\thost-path \"C:\\x\\it's\"  \n"
                      "frobnicate\n"
                      "host-path 'C:\\open\n"
                      "batch\n"
                      "host-path \\\\server\\share\n"
                      "host-path C:\\last");
  // Any bad script line makes the whole run exit 2, but the lines after it still run.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, c_drive + "/My Folder/ab\n" + c_drive + "/x/it's\n\n" + c_drive + "/last\n");
  std::vector<std::string> err_lines;
  // Splits standard error at each '\n'. A trailing newline adds no empty last piece, because the
  // loop stops once b reaches the size: "a\nb\n" gives {"a", "b"}.
  for (size_t b = 0, e; b < run.err.size(); b = e + 1) {
    e = run.err.find('\n', b);
    if (e == std::string::npos) e = run.err.size();
    err_lines.push_back(run.err.substr(b, e - b));
  }
  // Exactly three messages: the unmappable UNC line adds nothing to standard error.
  ASSERT_EQ(err_lines.size(), 3u) << run.err;
  EXPECT_TRUE(err_lines[0].starts_with("olm: line 7: unknown command 'frobnicate'")) << run.err;
  EXPECT_TRUE(err_lines[1].starts_with("olm: line 8: unclosed ' quote")) << run.err;
  // Only the line number is pinned for the nested batch, not its wording.
  EXPECT_TRUE(err_lines[2].starts_with("olm: line 9: ")) << run.err;
}

TEST(OlmCliTest, BatchFromFileOfGoodLinesExitsZero) {
  TestFamily family;
  // A CRLF script file whose quoted UNC line prints a blank line. The batch still exits 0, so that
  // line's failure does not raise the batch status.
  family.WriteHostFile("script", "host-path C:\\a\r\nhost-path '\\\\s\\x'\r\n");
  CliRun run = RunOlm(family, {"batch", family.HostPathOf("script")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, family.root() + "/drive_c/a\n\n");
  EXPECT_EQ(run.err, "");
}

TEST(OlmCliTest, BatchDrivesTheStore) {
  TestFamily family;
  family.WriteHostFile("drive_c/Shop/keep", "");  // the store writes into existing folders
  // Key lookup ('red CHERRY') and value search ('PER KG') ignore case. serial append numbers
  // Offer1 and Offer2, and serial number prints 2 for 'two words'. After Apple is removed, lines
  // prints 3. line counts from 1, and a line past the end (9) prints "=". number-after-letters
  // Item12 prints 12.
  CliRun run = RunOlm(family, {"batch"},
                      "set C:\\Shop\\Prices Apple 1.20\n"
                      "set C:\\Shop\\Prices 'Red cherry' '4.50 per kg'\n"
                      "query C:\\Shop\\Prices 'red CHERRY'\n"
                      "find C:\\Shop\\Prices 'PER KG'\n"
                      "serial append C:\\Shop\\Prices Offer one\n"
                      "serial append C:\\Shop\\Prices Offer 'two words'\n"
                      "serial list C:\\Shop\\Prices Offer\n"
                      "serial number C:\\Shop\\Prices Offer 'two words'\n"
                      "remove C:\\Shop\\Prices Apple\n"
                      "lines C:\\Shop\\Prices\n"
                      "line C:\\Shop\\Prices 1\n"
                      "line C:\\Shop\\Prices 9\n"
                      "number-after-letters Item12\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "4.50 per kg\n"
            "Red cherry\n"
            "one\ntwo words\n"
            "2\n"
            "3\n"
            "Red cherry=4.50 per kg\n"
            "=\n"
            "12\n");
  // The file keeps the insertion order, minus the removed key, with CRLF line endings.
  EXPECT_EQ(family.ReadHostFile("drive_c/Shop/Prices"),
            "Red cherry=4.50 per kg\r\nOffer1=one\r\nOffer2=two words\r\n");
}

// A rewrite that cannot make its new file (a folder stands in its way) changes nothing,
// and neither the query after it nor the serial numbering pretends otherwise.
TEST(OlmCliTest, FailedRewriteIsNotReportedBackAsWritten) {
  TestFamily family;
  family.WriteHostFile("drive_c/Shop/Prices", "a=1\r\n");
  // Gives the databank S1=x before the folder blocks the swap name.
  ASSERT_EQ(RunOlm(family, {"serial", "append", "C:\\Shop\\Prices", "S", "x"}).status, 0);
  ::mkdir(family.HostPathOf("drive_c/Shop/Prices.~new").c_str(), 0777);
  // The longer value needs a rewrite through Prices.~new, which the folder blocks. The serial
  // append lands anyway, so an append does not go through that name. clear-caches makes the second
  // query reread the file from disk.
  CliRun run = RunOlm(family, {"batch"},
                      "set C:\\Shop\\Prices a a-much-longer-value\n"
                      "query C:\\Shop\\Prices a\n"
                      "serial append C:\\Shop\\Prices S y\n"
                      "clear-caches\n"
                      "query C:\\Shop\\Prices a\n"
                      "serial list C:\\Shop\\Prices S\n");
  // This failed set inside a batch still leaves the batch exit status at 0.
  EXPECT_EQ(run.status, 0) << run.err;
  // Both queries still print the old "1", and the failed rewrite does not disturb serial
  // numbering: y becomes S2.
  EXPECT_EQ(run.out, "1\n1\nx\ny\n");
  EXPECT_EQ(family.ReadHostFile("drive_c/Shop/Prices"), "a=1\r\nS1=x\r\nS2=y\r\n");
}

// A rewrite (a value of another length) keeps a private databank private, and a databank
// that is a symbolic link stays one, its target rewritten.
TEST(OlmCliTest, RewriteKeepsModeAndLink) {
  TestFamily family;
  family.WriteHostFile("drive_c/Private/Bank", "a=1\r\nb=2\r\n");
  const std::string target = family.HostPathOf("drive_c/Private/Bank");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ::mkdir(family.HostPathOf("drive_c/Shop").c_str(), 0777);
  ASSERT_EQ(::symlink(target.c_str(), family.HostPathOf("drive_c/Shop/Bank").c_str()), 0);
  // A value of another length forces a rewrite through the link.
  ASSERT_EQ(RunOlm(family, {"set", "C:\\Shop\\Bank", "a", "a-longer-value"}).status, 0);
  struct stat link, file;
  ASSERT_EQ(::lstat(family.HostPathOf("drive_c/Shop/Bank").c_str(), &link), 0);
  ASSERT_EQ(::stat(target.c_str(), &file), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  // The rewrite moves the changed key to the end: "a" now follows "b".
  EXPECT_EQ(family.ReadHostFile("drive_c/Private/Bank"), "b=2\r\na=a-longer-value\r\n");
}

// A write that does not land exits 5 and says which host file and why: a databank that
// is a folder, a file the user may not write, a family root that does not exist (which
// is not made behind the user's back).
TEST(OlmCliTest, WritesThatDoNotLandExitFiveAndSayWhy) {
  TestFamily family;
  ::mkdir(family.HostPathOf("drive_c").c_str(), 0777);
  ::mkdir(family.HostPathOf("drive_c/Dir").c_str(), 0777);
  // The entry line makes "entry write" on this file a write to an existing entry file.
  family.WriteHostFile("drive_c/Locked", "a=1\r\n--- Entry by TLP Default on x\r\nt\r\n");
  ::chmod(family.HostPathOf("drive_c/Locked").c_str(), 0444);
  const bool may_write_anything = ::geteuid() == 0;  // root ignores the mode bits
  // A family root that does not exist: its cases must fail and must not create it.
  const std::string missing = family.root() + "/no-such-root";
  struct Case {
    std::string root;  // OLM_ROOT
    std::vector<std::string> args;
    std::string command;
    std::string host;  // the host path named
    std::string reason;
  };
  const std::string folder = family.HostPathOf("drive_c/Dir");
  const std::string locked = family.HostPathOf("drive_c/Locked");
  // A folder at Blocked.~new makes any rewrite of Blocked fail with EEXIST's text, "File exists".
  family.WriteHostFile("drive_c/Blocked", "a=1\r\nS1=x\r\n");
  ::mkdir(family.HostPathOf("drive_c/Blocked.~new").c_str(), 0777);
  const std::string blocked = family.HostPathOf("drive_c/Blocked");
  // The reasons are the system's error texts, except "entry delete" on a folder, which gives its
  // own wording.
  std::vector<Case> cases = {
      {family.root(), {"set", "C:\\Dir", "k", "v"}, "set", folder, "Is a directory"},
      {family.root(),
       {"serial", "append", "C:\\Dir", "S", "v"},
       "serial append",
       folder,
       "Is a directory"},
      {family.root(), {"create", "C:\\Dir"}, "create", folder, "Is a directory"},
      {family.root(), {"entry", "write", "C:\\Dir", "t"}, "entry write", folder, "Is a directory"},
      {family.root(), {"entry", "delete", "C:\\Dir"}, "entry delete", folder, "it is a folder"},
      // A removal rewrites the databank; a folder stands where its new content would go.
      {family.root(), {"remove", "C:\\Blocked", "a"}, "remove", blocked, "File exists"},
      {family.root(),
       {"serial", "clear", "C:\\Blocked", "S"},
       "serial clear",
       blocked,
       "File exists"},
  };
  // Root bypasses the mode bits, so the read-only cases would succeed and are left out.
  if (!may_write_anything) {
    const std::vector<Case> read_only = {
        {family.root(), {"set", "C:\\Locked", "a", "2"}, "set", locked, "Permission denied"},
        {family.root(), {"set", "C:\\Locked", "b", "2"}, "set", locked, "Permission denied"},
        {family.root(), {"remove", "C:\\Locked", "a"}, "remove", locked, "Permission denied"},
        {family.root(),
         {"serial", "append", "C:\\Locked", "S", "v"},
         "serial append",
         locked,
         "Permission denied"},
        {family.root(),
         {"entry", "write", "C:\\Locked", "t"},
         "entry write",
         locked,
         "Permission denied"},
    };
    cases.insert(cases.end(), read_only.begin(), read_only.end());
  }
  // Each missing-root case must report that no family exists, rather than an error from the file
  // system.
  const std::string no_family = "there is no family here: " + missing + " does not exist";
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"set", "C:\\Data\\Bank", "k", "v"},
                                             {"serial", "append", "C:\\Data\\Bank", "S", "v"},
                                             {"create", "C:\\Data\\Bank"},
                                             {"entry", "write", "C:\\Data\\Bank", "t"}}) {
    // serial and entry commands are named by two words in the message, for example "serial
    // append".
    std::string command =
        args[0] == "serial" || args[0] == "entry" ? args[0] + " " + args[1] : args[0];
    // The host path named is the one the databank would have under the missing root.
    cases.push_back({missing, args, command, missing + "/drive_c/Data/Bank", no_family});
  }
  for (const Case& c : cases) {
    // Each case sets OLM_ROOT itself, so the missing-root cases point olm elsewhere.
    CliRun run = RunOlmWith(family, {"OLM_ROOT=" + c.root}, c.args);
    EXPECT_EQ(run.status, kWriteFailedStatus) << Joined(c.args) << run.err;
    EXPECT_TRUE(
        run.err.starts_with("olm: " + c.command + ": cannot write " + c.host + ": " + c.reason))
        << Joined(c.args) << run.err;
    EXPECT_EQ(run.out, "") << Joined(c.args);
  }
  // No failed write touched the locked file's content, its entry line included.
  EXPECT_EQ(family.ReadHostFile("drive_c/Locked"), "a=1\r\n--- Entry by TLP Default on x\r\nt\r\n");
  struct stat st;
  EXPECT_NE(::stat(missing.c_str(), &st), 0) << "the missing family root was made";
}

// A stale swap file that cannot be removed (tests run as root, who may remove any file:
// a non-empty folder stands at the swap name instead) holds the databank; the write is
// given up after the store's bound, and olm exits 5 naming the databank and why.
TEST(OlmCliTest, AStaleSwapThatCannotBeRemovedMakesSetExitFive) {
  TestFamily family;
  // FileLoc sets the temporary folder to C:\Temp, where the lock for a databank lives. As the
  // expected message shows, the databank path "Shop\Prices" gives the lock "KWB.Shop.Prices.TMP".
  family.WriteHostFile("drive_c/FileLoc", "Temporary path=C:\\Temp\r\n");
  family.WriteHostFile("drive_c/Shop/Prices", "Apple=1\r\n");
  family.WriteHostFile("drive_c/Temp/KWB.Shop.Prices.TMP/someone-elses", "x");
  CliRun run = RunOlm(family, {"set", "C:\\Shop\\Prices", "Pear", "2"});
  EXPECT_EQ(run.status, kWriteFailedStatus) << run.err;
  EXPECT_TRUE(run.err.starts_with("olm: set: cannot write " +
                                  family.HostPathOf("drive_c/Shop/Prices") +
                                  ": lock C:\\Temp\\KWB.Shop.Prices.TMP: a stale swap file "
                                  "that could not be removed holds the databank"))
      << run.err;
  // The give-up leaves the databank untouched.
  EXPECT_EQ(family.ReadHostFile("drive_c/Shop/Prices"), "Apple=1\r\n");
}

// Help lists every command in 80 columns (not a terminal), and each command has a help
// of its own on standard output with exit 0.
TEST(OlmCliTest, HelpListsEveryCommandWithinEightyColumns) {
  TestFamily family;
  const CommandTable table = OlmCommands();
  for (const char* word : {"--help", "help"}) {
    CliRun run = RunOlm(family, {word});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("\n  batch [FILE]"), std::string::npos);
    for (const Command& c : table.commands()) {
      // For a command with parameters the trailing space makes the match end at the whole name.
      // Without it, "serial" would also match a "serial append" line.
      EXPECT_NE(run.out.find("\n  " + c.name + (c.params.empty() ? "" : " ")), std::string::npos)
          << c.Usage();
    }
    // Measures each line without its newline. A last line with no newline is not checked.
    size_t begin = 0;
    for (size_t end; (end = run.out.find('\n', begin)) != std::string::npos; begin = end + 1) {
      EXPECT_LE(end - begin, 80u) << run.out.substr(begin, end - begin);
    }
  }
  for (const Command& c : table.commands()) {
    std::vector<std::string> args;
    // Splits a command name into words: "serial append" gives space 6, hence "serial", then at 7
    // and space npos, hence "append", and at npos ends the loop.
    for (size_t at = 0, space; at != std::string::npos;
         at = space == std::string::npos ? space : space + 1) {
      space = c.name.find(' ', at);
      args.push_back(c.name.substr(at, space - at));
    }
    args.push_back("--help");
    CliRun run = RunOlm(family, args);
    EXPECT_EQ(run.status, 0) << c.name << run.err;
    EXPECT_TRUE(run.out.starts_with("usage: olm " + c.name)) << c.name << ": " << run.out;
    EXPECT_EQ(run.err, "");
    args.pop_back();
    // "help serial append" must print exactly what "serial append --help" prints.
    args.insert(args.begin(), "help");
    CliRun help = RunOlm(family, args);
    EXPECT_EQ(help.status, 0) << c.name;
    EXPECT_EQ(help.out, run.out) << c.name;
  }
}

TEST(OlmCliTest, VersionAndSettingsTheProgramsRefuse) {
  TestFamily family;
  struct Case {
    std::vector<std::string> env;
    std::vector<std::string> argv;
    int status;
    std::string out, err;  // err: how it begins
  };
  // The version comes from the build, so the expected --version line follows it.
  const std::string v = OLM_VERSION;
  // OLM_CODEPAGE is checked before the command runs, even for a read-only query and for trawlix
  // --headless. Only 1250 and 1252 are accepted.
  const Case cases[] = {
      {{}, {OLM_BINARY, "--version"}, 0, "olm " + v + "\n", ""},
      {{}, {TRAWLIX_BINARY, "--version"}, 0, "trawlix " + v + "\n", ""},
      {{"OLM_CODEPAGE=9999"},
       {OLM_BINARY, "query", "C:\\x", "k"},
       2,
       "",
       "olm: OLM_CODEPAGE: unknown code page '9999' (1250 or 1252)\n"},
      {{"OLM_CODEPAGE=utf-8"},
       {OLM_BINARY, "set", "C:\\x", "k", "v"},
       2,
       "",
       "olm: OLM_CODEPAGE: unknown code page 'utf-8' (1250 or 1252)\n"},
      {{"OLM_CODEPAGE=utf-8"},
       {TRAWLIX_BINARY, "--headless"},
       2,
       "",
       "trawlix: OLM_CODEPAGE: unknown code page 'utf-8' (1250 or 1252)\n"},
      {{"OLM_CODEPAGE=1252"}, {OLM_BINARY, "lines", "C:\\x"}, 0, "0\n", ""},
      {{}, {TRAWLIX_BINARY, "--bogus"}, 2, "", "trawlix: unknown option '--bogus'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> env = c.env;
    // Every case runs on this family, whatever else its environment holds.
    env.push_back("OLM_ROOT=" + family.root());
    // Standard output goes to "out", and standard error to "err", so both can be read back after
    // the process exits.
    SpawnStreams streams(family.HostPathOf("out"));
    streams.err = family.HostPathOf("err");
    const pid_t pid = SpawnProcess(c.argv, env, streams);
    ASSERT_GT(pid, 0);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    // ExitStatus turns the raw wait status into the exit code.
    EXPECT_EQ(ExitStatus(wstatus), c.status) << c.argv[1];
    EXPECT_EQ(family.ReadHostFile("out"), c.out) << c.argv[1];
    EXPECT_TRUE(family.ReadHostFile("err").starts_with(c.err)) << family.ReadHostFile("err");
  }
  // trawlix --help: stdout, exit 0, within 80 columns.
  SpawnStreams streams(family.HostPathOf("help"));
  const pid_t pid =
      SpawnProcess({TRAWLIX_BINARY, "--help"}, {"OLM_ROOT=" + family.root()}, streams);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  EXPECT_EQ(ExitStatus(wstatus), 0);
  const std::string help = family.ReadHostFile("help");
  EXPECT_TRUE(help.starts_with("usage: trawlix [--terminal | --headless]")) << help;
  // The help must not contain a line that starts with "3" followed by this padded text.
  EXPECT_EQ(help.find("\n3                           another Trawlix"), std::string::npos);
}

}  // namespace
}  // namespace olm
