/*
 * Tests Data::Set and the serial writers that follow its rules. A parameterized table drives each
 * road: append, value already recorded, in-place inscription, whole rewrite and removal. Each row
 * checks the file afterwards and the Methods and Bytes inscribed lines that Set logs last. Further
 * tests cover names and entries that write nothing, the write cache, and the log of a rewrite.
 * Small FakeClockEnv subclasses override one or two calls each, to make new files or renames fail,
 * to try locking the databank right after a rename, or to record the permission bits of each new
 * file.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/expect_ok.h"
#include "support/store_fixture.h"

namespace olm {
namespace {

constexpr char kDb[] = "C:\\Shop\\Prices";

// One row: the file before and after (nullptr for no file), the key and value passed to Set, the
// text logged after " Methods: ", and the count of bytes that differed in an in-place write.
struct SetCase {
  const char* name;
  const char* before;  // nullptr: no file
  const char* key;
  const char* value;
  const char* after;  // nullptr: no file
  const char* methods;
  int bytes_inscribed;
};

class SetRoads : public StoreTest, public testing::WithParamInterface<SetCase> {};

// Set ends its log with the Methods, Swap serial and Bytes inscribed lines, so the methods line is
// third from the end.
TEST_P(SetRoads, WritesTheFileAndNamesTheMethod) {
  const SetCase& c = GetParam();
  if (c.before != nullptr) WriteFile(kDb, c.before);
  // The folder must exist for the missing-file row, where Set creates the databank.
  EXPECT_OK(env_.CreateFolder("C:\\Shop"));
  StartLog();
  data_.Set(kDb, c.key, c.value);
  if (c.after == nullptr) {
    EXPECT_FALSE(Exists(kDb));
  } else {
    EXPECT_EQ(ReadFile(kDb), c.after);
  }
  auto log = LogMessages();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[log.size() - 3], std::string(" Methods: ") + c.methods);
  EXPECT_EQ(log.back(), " Bytes inscribed " + std::to_string(c.bytes_inscribed));
}

constexpr char kStandard[] = "Doesn't fit in or is empty (using standard method). ";

// Worked rows: "xy" over "abc" is padded to the 3-byte room, and x, y and a blank differ from a,
// b, c, giving 3. With "k = abc" the room after = is " abc", 4 bytes, and "z   " differs in all 4.
// A longer value rewrites, dropping the blank, "=x" and "y=" lines. An empty value removes every
// line of the key, while a blank one leaves "k=" at the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetRoads,
    testing::Values(
        SetCase{"MissingFileIsCreated", nullptr, "k", "v", "k=v\r\n", "Appending. ", 0},
        SetCase{"NewKeyIsAppended", "a=1\r\n", "b", "2", "a=1\r\nb=2\r\n", "Appending. ", 0},
        SetCase{"KeyAndValueAsPassed", "a=1\r\n", " b ", " 2", "a=1\r\n b = 2\r\n", "Appending. ",
                0},
        SetCase{"LastLineWithoutEndGetsOne", "a=1", "b", "2", "a=1\r\nb=2\r\n", "Appending. ", 0},
        SetCase{"SameValueIgnoringCase", "k=Yes\r\n", "k", "YES", "k=Yes\r\n",
                " Value already recorded. Aborting write.", 0},
        SetCase{"ShorterValueKeepsTheRoom", "k=abc\r\n", "k", "xy", "k=xy \r\n",
                "Overwriting existant. Inscribing. String enlarged (to 3 bytes). ", 3},
        SetCase{"OnlyDifferingBytesCount", "k=abc\r\n", "k", "abd", "k=abd\r\n",
                "Overwriting existant. Inscribing. ", 1},
        SetCase{"BlanksAroundEqualsGiveRoom", "k = abc\r\n", "k", "z", "k =z   \r\n",
                "Overwriting existant. Inscribing. String enlarged (to 4 bytes). ", 4},
        SetCase{"LeadingBlanksBeforeKey", "  k=abc\r\n", "k", "xyz", "  k=xyz\r\n",
                "Overwriting existant. Inscribing. ", 3},
        SetCase{"FirstLineOfDuplicatesIsInscribed", "k=1\r\nk=2\r\n", "K", "3", "k=3\r\nk=2\r\n",
                "Overwriting existant. Inscribing. ", 1},
        SetCase{"LinuxLineEndsCountRight", "a=1\nk=abc\nz=9\n", "k", "xyz", "a=1\nk=xyz\nz=9\n",
                "Overwriting existant. Inscribing. ", 3},
        SetCase{"MixedLineEndsCountRight", "a=1\r\nb=22\nk=abc\r\n", "k", "q",
                "a=1\r\nb=22\nk=q  \r\n",
                "Overwriting existant. Inscribing. String enlarged (to 3 bytes). ", 3},
        SetCase{"LongerValueRewrites", "k=ab\r\nx=1\r\n\r\n=x\r\ny=\r\nnote\r\n", "k", "abcd",
                "x=1\r\nnote\r\nk=abcd\r\n",
                "Overwriting existant. Doesn't fit in or is empty "
                "(using standard method). ",
                0},
        SetCase{"RewriteTrimsKeyAndValue", "k=ab\r\n", " k ", " abcd ", "k=abcd\r\n",
                "Overwriting existant. Doesn't fit in or is empty (using standard method). ", 0},
        SetCase{"RewriteEndsLinuxLinesWithCrLf", "a=1\nk=1\nb=2", "k", "22",
                "a=1\r\nb=2\r\nk=22\r\n",
                "Overwriting existant. Doesn't fit in or is empty (using standard method). ", 0},
        SetCase{"EmptyValueRemovesEveryLine", "k=1\r\nx\r\nk=2\r\n", "k", "", "x\r\n",
                "Removing. Doesn't fit in or is empty (using standard method). ", 0},
        SetCase{"BlankValueLeavesAnEmptyLine", "k=1\r\na=2\r\n", "k", "   ", "a=2\r\nk=\r\n",
                "Removing. Doesn't fit in or is empty (using standard method). ", 0},
        SetCase{"RemovingFromMissingFile", nullptr, "k", "", nullptr,
                "Removing. Doesn't fit in or is empty (using standard method). ", 0}),
    [](const testing::TestParamInfo<SetCase>& info) { return std::string(info.param.name); });

// An empty or blank key or databank, or a path ending in a backslash, writes nothing and logs
// nothing.
TEST_F(StoreTest, NothingHappensForBadNames) {
  WriteFile(kDb, "k=1\r\n");
  StartLog();
  for (const char* key : {"", "   "}) data_.Set(kDb, key, "2");
  data_.Set("   ", "k", "2");
  data_.Set("", "k", "2");
  data_.Set("C:\\Shop\\", "k", "2");
  EXPECT_EQ(ReadFile(kDb), "k=1\r\n");
  EXPECT_TRUE(LogMessages().empty());
}

// Outside input (search results, reports from other computers) flows into databanks: a
// key or value that would forge an entry, break a line or never read back writes nothing.
TEST_F(StoreTest, EntriesThatWouldForgeLinesWriteNothing) {
  const std::string before = "a=1\r\nc=old value\r\n";
  struct {
    const char* key;
    const char* value;
    const char* why;
  } cases[] = {
      {"c", "3\r\nb=HIJACK", "the value holds CR or LF"},
      {"c", "3\nb=HIJACK", "the value holds CR or LF"},
      {"c", "x\r", "the value holds CR or LF"},
      {"new", "1\r\nb=HIJACK", "the value holds CR or LF"},
      {"b\r\nz", "1", "the key holds \"=\", CR or LF"},
      {"k\n", "1", "the key holds \"=\", CR or LF"},
      {"a=b", "1", "the key holds \"=\", CR or LF"},
      {"a=", "", "the key holds \"=\", CR or LF"},  // a removal too
  };
  // Each row starts from the same file, and the last log line must end with that row's reason.
  for (const auto& c : cases) {
    WriteFile(kDb, before);
    StartLog();
    data_.Set(kDb, c.key, c.value);
    EXPECT_EQ(ReadFile(kDb), before) << c.key;
    auto log = LogMessages();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.back().ends_with(std::string("==>> NOT WRITTEN: ") + c.why)) << log.back();
    // The refused key or value is logged without raw CR or LF, so the log line itself cannot be
    // split.
    EXPECT_EQ(log.back().find_first_of("\r\n"), std::string::npos);
  }
  WriteFile(kDb, before);
  // The serial writers refuse the same entries: the file is unchanged and no key b appears.
  data_.SimpleAddSerial(kDb, "b", "1\r\nb=HIJACK", 1);
  data_.AppendSerial(kDb, "b", "1\r\nb=HIJACK");
  data_.SimpleAddSerial(kDb, "b=", "1", 1);
  EXPECT_EQ(ReadFile(kDb), before);
  EXPECT_EQ(data_.Query(kDb, "b"), "");
}

// A rewrite takes two file numbers, 1 for the new file and 2 for the swap. It logs the swap before
// the Set line, with 0 bytes inscribed since nothing was written in place.
TEST_F(StoreTest, RewriteLogsItsSwapAndFileNumbers) {
  WriteFile(kDb, "k=ab\r\n");
  StartLog();
  data_.Set(kDb, "k", "abcd");
  const std::string swap = data_.data_temp_dir() + "\\KWB.Shop.Prices.TMP";
  EXPECT_EQ(LogMessages(),
            (std::vector<std::string>{
                "Database [C:\\Shop\\Prices] ==>> allocated swap [" + swap + "]",
                "Database C:\\Shop\\Prices serial 1 Set [k], [abcd]",
                " Methods: Overwriting existant. Doesn't fit in or is empty (using standard "
                "method). ",
                " Swap serial 2 Set", " Bytes inscribed 0"}));
  EXPECT_FALSE(Exists(swap)) << "the swap file is released";
}

// The second identical Set finds a slot matching the file's current stamp, path, key and value,
// and logs only the DeCached line.
TEST_F(StoreTest, RepeatedSetEndsAtTheWriteCache) {
  WriteFile(kDb, "a=1\r\n");
  data_.Set(kDb, "k", "v");
  StartLog();
  data_.Set(kDb, "k", "v");
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{
                               "Database C:\\Shop\\Prices Set [k] ==>> DeCached from write cache "
                               "[v] value already recorded"}));
  // A Query right after answers from the write cache, and so does an in-place value.
  data_.Set(kDb, "k", "w");
  EXPECT_EQ(data_.Query(kDb, "k"), "w");
  EXPECT_EQ(LogMessages().back(),
            "Database C:\\Shop\\Prices Query [k] ==>> DeCached from write cache [w]");
}

// The file keeps Yes, but the write cache holds the value as passed, so the Query answers YES.
TEST_F(StoreTest, AlreadyRecordedValueIsAnsweredFromTheWriteCache) {
  WriteFile(kDb, "k=Yes\r\n");
  data_.Set(kDb, "k", "YES");
  StartLog();
  EXPECT_EQ(data_.Query(kDb, "k"), "YES");
  EXPECT_EQ(LogMessages().back(),
            "Database C:\\Shop\\Prices Query [k] ==>> DeCached from write cache [YES]");
}

// An Env whose writes of new files or renames can be made to fail.
class FailingEnv : public FakeClockEnv {
 public:
  using FakeClockEnv::FakeClockEnv;
  // Fails only new files whose path holds ".~", such as the journal and the rewrite's new file
  // beside the databank, with ENOSPC.
  bool fail_new_files = false;
  bool fail_renames = false;
  Status WriteNewFile(std::string_view path, std::string_view data,
                      std::string_view access_of = {}) override {
    if (fail_new_files && path.find(".~") != std::string_view::npos) {
      return PosixError("create", ENOSPC);
    }
    return FakeClockEnv::WriteNewFile(path, data, access_of);
  }
  Status RenameFile(std::string_view from, std::string_view to) override {
    // Every rename fails, as across devices.
    if (fail_renames) return PosixError("rename", EXDEV);
    return FakeClockEnv::RenameFile(from, to);
  }
};

// The failed rename must show in the IO log after the Set line, with the Env's error text as the
// cause.
TEST(SetFailure, IOLogNamesTheCause) {
  TestFamily family;
  FailingEnv env(family.Settings());
  Data data(env);
  EXPECT_OK(env.CreateFolder("C:\\Shop"));
  EXPECT_OK(env.AppendFile(kDb, "k=ab\r\n"));
  data.RotateIOLog(false);
  env.fail_renames = true;
  data.Set(kDb, "k", "abcdef");
  std::string log;
  env.ReadFile(env.ApplicationFolder() + "\\Database_IO.log", &log).IgnoreError();
  EXPECT_NE(log.find("serial 1 Set [k], [abcdef]\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("|  !!! Write failed: rename: Invalid cross-device link\r\n"),
            std::string::npos)
      << log;
}

// For a failing new file and then a failing rename, the databank keeps its bytes and no swap file
// remains.
TEST(SetFailure, RewriteThatCannotCompleteLeavesTheDatabankAndReleasesTheLock) {
  TestFamily family;
  FailingEnv env(family.Settings());
  Data data(env);
  EXPECT_OK(env.CreateFolder("C:\\Shop"));
  EXPECT_OK(env.AppendFile(kDb, "k=ab\r\nx=1\r\n"));
  for (bool fail_new : {true, false}) {
    env.fail_new_files = fail_new;
    env.fail_renames = !fail_new;
    data.Set(kDb, "k", "abcdef");
    std::string contents;
    env.ReadFile(kDb, &contents).IgnoreError();
    EXPECT_EQ(contents, "k=ab\r\nx=1\r\n");
    EXPECT_FALSE(env.FileExists(data.data_temp_dir() + "\\KWB.Shop.Prices.TMP"));
  }
  env.fail_new_files = env.fail_renames = false;
  data.Set(kDb, "k", "abcdef");  // would wait 7 s on a lock left behind; the fake clock tells
  EXPECT_EQ(env.slept(), 0);
  // The write that succeeds is read back by Query.
  EXPECT_EQ(data.Query(kDb, "k"), "abcdef");
}

}  // namespace
}  // namespace olm

namespace olm {
namespace {

// Renames like the host, then looks whether another writer could lock the new file.
class RenameWatchingEnv : public FakeClockEnv {
 public:
  using FakeClockEnv::FakeClockEnv;
  std::string watched_host_path;
  std::vector<bool> new_file_was_free;
  // After the real rename, tries a non-blocking exclusive flock on the databank's host file and
  // records whether it was granted.
  Status RenameFile(std::string_view from, std::string_view to) override {
    Status ok = FakeClockEnv::RenameFile(from, to);
    // Not blocking: a new file that is leased until the rewrite is done with it refuses
    // the open (EWOULDBLOCK), which is as good as locked.
    int fd = ::open(watched_host_path.c_str(), O_RDONLY | O_NONBLOCK);
    // Free only when the open worked and the lock was granted; a refused open counts as locked.
    new_file_was_free.push_back(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0);
    if (fd >= 0) ::close(fd);
    return ok;
  }
};

// Both Set's rewrite and RemoveAllSerials' rewrite must have the new file locked when it takes the
// databank's name.
TEST(SetRewrite, NewFileIsLockedBeforeItTakesTheName) {
  TestFamily family;
  RenameWatchingEnv env(family.Settings());
  // Host-side path of kDb in the family's folder tree.
  env.watched_host_path = family.HostPathOf("drive_c/Shop/Prices");
  Data data(env);
  EXPECT_OK(env.CreateFolder("C:\\Shop"));
  EXPECT_OK(env.AppendFile(kDb, "k=ab\r\n"));
  data.Set(kDb, "k", "abcd");
  data.RemoveAllSerials(kDb, "k");
  // Otherwise a writer using another name could write between our rename and the
  // stamp our write cache takes, and the cache would pair its stamp with our value.
  EXPECT_EQ(env.new_file_was_free, (std::vector<bool>{false, false}));
}

// Permission bits of a host file; a failed stat leaves st zeroed, giving 0.
mode_t ModeOf(const std::string& host) {
  struct stat st {};
  ::stat(host.c_str(), &st);
  return st.st_mode & 07777;
}

// Notes the permission bits of every file a write makes, as it is made.
class NewFileModeEnv : public FakeClockEnv {
 public:
  using FakeClockEnv::FakeClockEnv;
  // Each new file's Env path, paired with its mode right after it was made.
  std::vector<std::pair<std::string, mode_t>> made;
  Status WriteNewFile(std::string_view path, std::string_view data,
                      std::string_view access_of = {}) override {
    Status s = FakeClockEnv::WriteNewFile(path, data, access_of);
    struct stat st;
    if (s.ok() && ::stat(HostPath(path).c_str(), &st) == 0) {
      made.emplace_back(path, st.st_mode & 07777);
    }
    return s;
  }
};

// The journal of a write in place keeps the databank's old bytes, and a rewrite's new
// file is the databank to be: neither is open to more eyes than the databank.
TEST(SetWrites, FilesThatHoldTheDatabanksBytesAreNoMoreOpenThanIt) {
  TestFamily family;
  NewFileModeEnv env(family.Settings());
  Data data(env);
  EXPECT_OK(env.CreateFolder("C:\\Shop"));
  EXPECT_OK(env.AppendFile(kDb, "k=ab\r\nz=9\r\n"));
  // An owner-only databank, so any file beside it with wider permissions would show.
  ASSERT_EQ(::chmod(family.HostPathOf("drive_c/Shop/Prices").c_str(), 0600), 0);
  data.Set(kDb, "k", "cd");                            // in place
  data.Set(kDb, "k", "cdef");                          // rewrite
  std::vector<std::pair<std::string, mode_t>> beside;  // not the settings Data writes
  for (const auto& made : env.made) {
    // Only files whose names begin with the databank's path: the journal and the rewrite's new
    // file.
    if (made.first.starts_with(kDb)) beside.push_back(made);
  }
  using Made = std::vector<std::pair<std::string, mode_t>>;
  // Both must carry 0600 from the moment they exist, and the databank keeps 0600 after the
  // rewrite's new file replaced it.
  EXPECT_EQ(beside,
            (Made{{std::string(kDb) + ".~journal", 0600}, {std::string(kDb) + ".~new", 0600}}));
  EXPECT_EQ(ModeOf(family.HostPathOf("drive_c/Shop/Prices")), 0600u);
}

}  // namespace
}  // namespace olm
