// Tests of the serial lists: counting and its cache, appending, finding, removing one
// serial and clearing a list, and that every write holds the databank's lock.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/expect_ok.h"
#include "support/store_fixture.h"

namespace olm {
namespace {

// The one databank every test of this fixture works on; Arrange, ExpectFile and SwapPath all refer
// to it.
constexpr char kDb[] = "C:\\Data\\list";

// Fixture over StoreTest whose helpers set up the databank file, check what it holds afterwards,
// and read out of the log how many reads each append cost.
class SerialsTest : public StoreTest {
 protected:
  // nullptr: no databank file (in an existing folder).
  void Arrange(const char* contents) {
    // Caches are dropped first so each row of a table test reads its own file, not an answer left
    // by the previous row.
    data_.ClearAllCaches();
    if (contents == nullptr) {
      EXPECT_OK(env_.CreateFolder(ParentOf(kDb)));
      // The file may already be absent, so a failed delete is ignored; the folder is made so a
      // write to kDb can still create the file.
      env_.DeleteFile(kDb).IgnoreError();
    } else {
      WriteFile(kDb, contents);
    }
  }
  void ExpectFile(const char* expected) {
    // nullptr means the operation must not have created the databank.
    if (expected == nullptr) {
      EXPECT_FALSE(Exists(kDb));
    } else {
      EXPECT_EQ(ReadFile(kDb), expected);
    }
  }
  // Where the swap file of kDb lies: the temp dir is read after InitDatabankAccess, and the name
  // is the one the log and LockWatchEnv expect for this databank.
  std::string SwapPath() {
    data_.InitDatabankAccess();
    return data_.data_temp_dir() + "\\KWB.Data.list.TMP";
  }
  // For each "Append serial" line of the log, how many Query lines follow it before the
  // next one: the reads that counting the list cost.
  std::vector<int> QueriesPerAppend() {
    std::vector<int> counts;
    for (const std::string& message : LogMessages()) {
      if (message.find(" Append serial [") != std::string::npos) {
        counts.push_back(0);
      } else if (!counts.empty() && message.find(" Query [") != std::string::npos) {
        ++counts.back();
      }
    }
    return counts;
  }
};

// NextFreeSerial gives the lowest n whose base+n holds no value. The count stops at the first gap
// or blank value, and keys match ignoring case, with LF-only ends accepted. The base is used
// untrimmed: with "Fruit " only "Fruit 1" counts, so the next is 2.
TEST_F(SerialsTest, NextFreeSerialIsTheFirstEmptyNumber) {
  struct Case {
    const char* name;
    const char* contents;
    const char* base;
    int32_t next;
  } cases[] = {
      {"no databank", nullptr, "Fruit", 1},
      {"empty list", "Apple=d\r\n", "Fruit", 1},
      {"three serials", "Fruit1=a\r\nFruit2=b\r\nFruit3=c\r\n", "Fruit", 4},
      {"a gap ends the list", "Fruit1=a\r\nFruit2=b\r\nFruit4=d\r\n", "Fruit", 3},
      {"blanks are empty", "Fruit1=a\r\nFruit2=   \r\nFruit3=c\r\n", "Fruit", 2},
      {"keys ignore case, LF ends", "fruit1=a\nFRUIT2 = b\n", "Fruit", 3},
      {"base key as passed", "Fruit 1=a\r\nFruit2=b\r\n", "Fruit ", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arrange(c.contents);
    EXPECT_EQ(data_.NextFreeSerial(kDb, c.base), c.next);
  }
}

// AppendSerial writes at the first free number even when a higher one is taken: Fruit4 stays and
// Fruit3 is added at the end. A last line without an end gets CR LF first, LF lines stay as they
// are, and the new line ends in CR LF.
TEST_F(SerialsTest, AppendSerialWritesTheFirstFreeNumber) {
  struct Case {
    const char* name;
    const char* contents;
    const char* expected;
  } cases[] = {
      {"no databank", nullptr, "Fruit1=apple\r\n"},
      {"after a gap", "Fruit1=a\r\nFruit2=b\r\nFruit4=d\r\n",
       "Fruit1=a\r\nFruit2=b\r\nFruit4=d\r\nFruit3=apple\r\n"},
      {"last line without its end", "Fruit1=a", "Fruit1=a\r\nFruit2=apple\r\n"},
      {"LF line ends", "Fruit1=a\nX=y\n", "Fruit1=a\nX=y\nFruit2=apple\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arrange(c.contents);
    data_.AppendSerial(kDb, "Fruit", "apple");
    ExpectFile(c.expected);
  }
}

// With two serials the first append reads Fruit1, Fruit2 and the empty Fruit3, three Query lines.
// The next two appends log none, so the count is held between them and still gives 6 afterwards.
TEST_F(SerialsTest, ARunOfAppendsCountsTheListOnce) {
  WriteFile(kDb, "Fruit1=a\r\nFruit2=b\r\n");
  StartLog();
  for (const char* value : {"c", "d", "e"}) data_.AppendSerial(kDb, "Fruit", value);

  EXPECT_EQ(QueriesPerAppend(), (std::vector<int>{3, 0, 0}));
  const std::vector<std::string> log = LogMessages();
  ASSERT_GE(log.size(), 2u);
  // The append is logged before the reads it causes, which is why QueriesPerAppend gives the
  // following Query lines to it.
  EXPECT_EQ(log[0], "Database C:\\Data\\list Append serial [Fruit] [c]");
  EXPECT_EQ(log[1], "Database C:\\Data\\list serial 1 Query [Fruit1] ==>> [a]");
  ExpectFile("Fruit1=a\r\nFruit2=b\r\nFruit3=c\r\nFruit4=d\r\nFruit5=e\r\n");
  EXPECT_EQ(data_.NextFreeSerial(kDb, "Fruit"), 6);
}

// Either kind of outside change must make the held count stale. The first append reads only the
// empty Fruit1. The second must read Fruit1, Fruit2 and the empty Fruit3 again, and so lands on
// Fruit3 instead of overwriting the x at Fruit2.
TEST_F(SerialsTest, AChangeBetweenAppendsIsCountedAgain) {
  struct Case {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"another writer's append",
       [&] {
         // A second Data over the same Env has its own caches, so its append reaches the file
         // without data_ learning of it.
         Data other(env_);
         other.AppendSerial(kDb, "Fruit", "x");
       }},
      {"file written directly", [&] { WriteFile(kDb, "X=y\r\nFruit1=a\r\nFruit2=x\r\n"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(kDb, "X=y\r\n");
    data_.ClearAllCaches();
    StartLog();
    data_.AppendSerial(kDb, "Fruit", "a");
    c.change();
    data_.AppendSerial(kDb, "Fruit", "y");
    EXPECT_EQ(QueriesPerAppend(), (std::vector<int>{1, 3}));
    ExpectFile("X=y\r\nFruit1=a\r\nFruit2=x\r\nFruit3=y\r\n");
  }
}

// With both switches off, the count from the first append carries over ({1, 0}). With either one
// on, the second append reads Fruit1 and the empty Fruit2 again: two queries.
TEST_F(SerialsTest, EitherCacheSwitchMakesEveryAppendCount) {
  struct Case {
    bool cache_switch;
    bool write_cache_switch;
    std::vector<int> queries;
  } cases[] = {
      {false, false, {1, 0}},
      {true, false, {1, 2}},
      {false, true, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cache_switch << c.write_cache_switch);
    // Switches left by the previous row are turned off before the file and caches are reset, and
    // the row's own values are set only after, so only the two appends run under them.
    data_.set_cache_switch(false);
    data_.set_write_cache_switch(false);
    WriteFile(kDb, "X=y\r\n");
    data_.ClearAllCaches();
    StartLog();
    data_.set_cache_switch(c.cache_switch);
    data_.set_write_cache_switch(c.write_cache_switch);
    data_.AppendSerial(kDb, "Fruit", "a");
    data_.AppendSerial(kDb, "Fruit", "b");
    EXPECT_EQ(QueriesPerAppend(), c.queries);
    ExpectFile("X=y\r\nFruit1=a\r\nFruit2=b\r\n");
  }
}

// A list with a gap (serial 1 removed by hand, or by another program) has its first free
// number below a serial that is taken: the append fills the gap, and the next one must
// go past the taken serial, not over it.
TEST_F(SerialsTest, AppendsThatFillAGapNeverOverwriteTheSerialsAbove) {
  // Each list holds one serial above 1, the third with its key in lower case. The first append
  // fills Fruit1, and the later ones must step past the taken number.
  for (const char* before : {"Fruit2=two\r\n", "Fruit3=three\r\n", "fruit4=four\r\n"}) {
    SCOPED_TRACE(before);
    Arrange(before);
    for (const char* value : {"a", "b", "c", "d"}) data_.AppendSerial(kDb, "Fruit", value);
    // A fresh Data reads the file itself, not data_'s caches.
    Data fresh(env_);
    std::vector<std::string> values;
    for (int n = 1; n <= 5; ++n) values.push_back(fresh.Query(kDb, "Fruit" + std::to_string(n)));
    // The value lies between "FruitN=" (7 bytes) and CR LF: for "Fruit2=two\r\n" that is substr(7,
    // 12 - 9), which is "two".
    const std::string taken = std::string(before).substr(7, std::string(before).size() - 9);
    std::vector<std::string> expected = {"a", "b", "c", "d"};
    // The taken value goes in at index N-1: for Fruit2 the expectation becomes a, two, b, c, d,
    // and for fruit4 a, b, c, four, d.
    expected.insert(expected.begin() + (before[5] - '1'), taken);
    EXPECT_EQ(values, expected);
  }
}

// A value of blanks writes no serial that counts: b lands at Fruit2 and the next free number is 3.
TEST_F(SerialsTest, AppendingBlanksLeavesTheNumberFree) {
  WriteFile(kDb, "Fruit1=a\r\n");
  data_.AppendSerial(kDb, "Fruit", "   ");
  data_.AppendSerial(kDb, "Fruit", "b");
  EXPECT_EQ(data_.Query(kDb, "Fruit2"), "b");
  EXPECT_EQ(data_.NextFreeSerial(kDb, "Fruit"), 3);
}

// SimpleAddSerial writes base+number at the given number without counting. An existing line of
// that key goes and the new one is appended at the end. The base is trimmed while the value keeps
// its blanks, a negative number gives Fruit-2, and an open last line gets CR LF first.
TEST_F(SerialsTest, SimpleAddSerialAppendsItsOwnLine) {
  struct Case {
    const char* name;
    const char* contents;
    const char* base;
    const char* value;
    int32_t number;
    const char* expected;
  } cases[] = {
      {"replaces the serial, at the end", "Fruit1=a\r\nFruit2=b\r\nX=y\r\n", "Fruit", "new", 1,
       "Fruit2=b\r\nX=y\r\nFruit1=new\r\n"},
      {"base trimmed, value kept", "X=y\r\n", " Fruit ", " v ", 3, "X=y\r\nFruit3= v \r\n"},
      {"negative number", "X=y\r\n", "Fruit", "v", -2, "X=y\r\nFruit-2=v\r\n"},
      {"open last line closed", "X=y", "Fruit", "v", 1, "X=y\r\nFruit1=v\r\n"},
      {"no databank", nullptr, "Fruit", "v", 1, "Fruit1=v\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arrange(c.contents);
    data_.SimpleAddSerial(kDb, c.base, c.value, c.number);
    ExpectFile(c.expected);
  }
}

// The file gets the trimmed key, but the log shows the base with its trailing blank, and file
// number 1 rather than the serial's number 4.
TEST_F(SerialsTest, SimpleAddSerialLogsTheBaseKeyAsPassed) {
  WriteFile(kDb, "X=y\r\n");
  StartLog();
  data_.SimpleAddSerial(kDb, "Fruit ", "v", 4);
  EXPECT_EQ(LogMessages().back(), "Database C:\\Data\\list serial 1 SimpleAddSerial [Fruit ], [v]");
}

// FindSerial returns the key, as the file spells it, of the last line whose whole value equals the
// given one, ignoring case and surrounding blanks, among keys containing the base.
// FindSerialNumber gives the number after the base, or 0 for the base itself or a key not starting
// with it (OldFruit12). Nothing is found for a value that appears only in a key, a line without =,
// or a longer value.
TEST_F(SerialsTest, FindSerialGivesTheKeyOfTheLastMatchingLine) {
  struct Case {
    const char* name;
    const char* contents;
    const char* base;
    const char* value;
    const char* key;
    int32_t number;
  } cases[] = {
      {"case and blanks ignored", "Fruit1=pear\r\nFruit2= Apple \r\n", "Fruit", "apple", "Fruit2",
       2},
      {"the later line wins", "Fruit1=apple\r\nFruit3=APPLE\r\n", "Fruit", " apple ", "Fruit3", 3},
      {"key in its own case", "fRUIT7 = apple\n", "Fruit", "apple", "fRUIT7", 7},
      {"key containing the base", "OldFruit12=apple\r\n", "Fruit", "apple", "OldFruit12", 0},
      {"the base key itself", "Fruit=apple\r\n", "Fruit", "apple", "Fruit", 0},
      {"value only in the key", "apple1=x\r\n", "apple", "apple", "", 0},
      {"line without =", "Fruit1 apple\r\n", "Fruit", "apple", "", 0},
      {"value must be whole", "Fruit1=apples\r\n", "Fruit", "apple", "", 0},
      {"no databank", nullptr, "Fruit", "apple", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arrange(c.contents);
    EXPECT_EQ(data_.FindSerial(kDb, c.base, c.value), c.key);
    EXPECT_EQ(data_.FindSerialNumber(kDb, c.base, c.value), c.number);
  }
}

// The first call finds no databank and logs serial 0 with an empty result; once the file exists,
// the same call logs serial 1 and the key it found.
TEST_F(SerialsTest, FindSerialLogsTheFileNumberOrZero) {
  StartLog();
  data_.FindSerial(kDb, "Fruit", "a");
  WriteFile(kDb, "Fruit1=a\r\n");
  data_.FindSerial(kDb, "Fruit", "a");
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{
                               "Database C:\\Data\\list serial 0 FindSerial ==>> []",
                               "Database C:\\Data\\list serial 1 FindSerial ==>> [Fruit1]",
                           }));
}

// Four serials, F1 to F4, followed by a key outside the list.
constexpr char kFour[] = "F1=a\r\nF2=b\r\nF3=c\r\nF4=d\r\nX=y\r\n";

// RemoveSerial drops the serial holding the value, matched ignoring case so B finds b. It moves
// the last serial's value into that place and deletes the last line. Values held only outside the
// list, by another key or by a serial past the gap, change nothing, and a missing databank is not
// created.
TEST_F(SerialsTest, RemoveSerialMovesTheLastIntoTheGap) {
  struct Case {
    const char* name;
    const char* contents;
    const char* value;
    const char* expected;
  } cases[] = {
      {"a middle serial", kFour, "B", "F1=a\r\nF2=d\r\nF3=c\r\nX=y\r\n"},
      {"the last serial", kFour, "d", "F1=a\r\nF2=b\r\nF3=c\r\nX=y\r\n"},
      {"the only serial", "F1=a\r\nX=y\r\n", "a", "X=y\r\n"},
      {"serial and a later other key", "F1=a\r\nF2=z\r\nF3=c\r\nOldF=z\r\n", "z",
       "F1=a\r\nF2=c\r\nOldF=z\r\n"},
      // Values no serial of the list holds change nothing.
      {"the only serial differs", "F1=a\r\nX=y\r\n", "b", "F1=a\r\nX=y\r\n"},
      {"only another key holds it", "F1=a\r\nF2=b\r\nOldF=z\r\n", "z",
       "F1=a\r\nF2=b\r\nOldF=z\r\n"},
      {"only a serial past the gap", "F1=a\r\nF3=z\r\n", "z", "F1=a\r\nF3=z\r\n"},
      {"empty list", "X=y\r\n", "y", "X=y\r\n"},
      {"no databank", nullptr, "a", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arrange(c.contents);
    data_.RemoveSerial(kDb, "F", c.value);
    ExpectFile(c.expected);
  }
}

// By number: removing 2 in kFour gives F2 the d from F4 and loses F4. Numbers below 1 or past the
// last serial leave the file as it was.
TEST_F(SerialsTest, RemoveSerialNumberMovesTheLastIntoTheGap) {
  struct Case {
    const char* name;
    const char* contents;
    int32_t number;
    const char* expected;
  } cases[] = {
      {"a middle serial", kFour, 2, "F1=a\r\nF2=d\r\nF3=c\r\nX=y\r\n"},
      {"the last serial", kFour, 4, "F1=a\r\nF2=b\r\nF3=c\r\nX=y\r\n"},
      {"the only serial", "F1=a\r\nX=y\r\n", 1, "X=y\r\n"},
      // Numbers outside the list change nothing.
      {"past the end", kFour, 5, kFour},
      {"zero", kFour, 0, kFour},
      {"negative", kFour, -1, kFour},
      {"one serial, other number", "F1=a\r\nX=y\r\n", 2, "F1=a\r\nX=y\r\n"},
      {"no databank", nullptr, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arrange(c.contents);
    data_.RemoveSerialNumber(kDb, "F", c.number);
    ExpectFile(c.expected);
  }
}

// Every key containing the base is dropped, ignoring case, with the base trimmed. Lines without =,
// empty keys or values, blank lines and values holding the base remain, each rewritten to end in
// CR LF, and no swap file is left behind.
TEST_F(SerialsTest, RemoveAllSerialsDropsEveryKeyContainingTheBase) {
  struct Case {
    const char* name;
    const char* contents;
    const char* base;
    const char* expected;
  } cases[] = {
      {"containment, any case", "Fruit1=a\r\nApple=d\r\nFruit=b\r\nno entry\r\nOldFruit2=c\r\n",
       "fruit", "Apple=d\r\nno entry\r\n"},
      {"other lines kept, each ending CR LF", "Fruit1=a\n\n=x\ny=\n  \nApple=d", " fruit ",
       "\r\n=x\r\ny=\r\n  \r\nApple=d\r\n"},
      {"value holding the base kept", "Apple=Fruit\r\nFruit2=b\r\n", "Fruit", "Apple=Fruit\r\n"},
      {"nothing to remove", "Apple=d\r\n", "Fruit", "Apple=d\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arrange(c.contents);
    data_.RemoveAllSerials(kDb, c.base);
    ExpectFile(c.expected);
    EXPECT_FALSE(Exists(SwapPath()));
  }
}

// A present databank logs the swap it took, then file number 1 and swap number 2. A missing one
// still logs a swap, then serial 0 with DATABANK NOT FOUND, and is not created.
TEST_F(SerialsTest, RemoveAllSerialsLogs) {
  const std::string swap = SwapPath();
  WriteFile(kDb, "Fruit1=a\r\n");
  StartLog();
  data_.RemoveAllSerials(kDb, "Fruit");
  data_.RemoveAllSerials("C:\\Data\\none", "Fruit");
  EXPECT_EQ(LogMessages(),
            (std::vector<std::string>{
                "Database [C:\\Data\\list] ==>> allocated swap [" + swap + "]",
                "Database C:\\Data\\list serial 1 RemoveAllSerials [Fruit]",
                "Swap serial 2 RemoveAllSerials",
                "Database [C:\\Data\\none] ==>> allocated swap [" + data_.data_temp_dir() +
                    "\\KWB.Data..TMP]",
                "Database C:\\Data\\none serial 0 RemoveAllSerials [Fruit] DATABANK NOT FOUND!!",
            }));
  EXPECT_FALSE(Exists("C:\\Data\\none"));
}

// A swap file left from before holds the lock. The call waits past 7 seconds on the fake clock,
// logs the timeout, removes that file, then rewrites from the databank, so Keep=me survives and
// none of the swap's old contents does.
TEST_F(SerialsTest, RemoveAllSerialsWaitsOutAStaleSwapFileAndKeepsTheDatabank) {
  const std::string swap = SwapPath();
  WriteFile(swap, "Fruit1=old\r\nKeep=old\r\n");
  WriteFile(kDb, "Fruit1=a\r\nKeep=me\r\nFruit2=b\r\n");
  StartLog();
  data_.RemoveAllSerials(kDb, "Fruit");
  ExpectFile("Keep=me\r\n");
  EXPECT_FALSE(Exists(swap));
  EXPECT_GT(env_.slept(), 7.0);
  const std::vector<std::string> log = LogMessages();
  EXPECT_NE(
      std::find(log.begin(), log.end(), "!!! Swap conflict [" + swap + "] TIMEOUT. File removed."),
      log.end());
}

// Clearing the list must also drop any count held from the appends before it, or c would go to
// Fruit3 instead of Fruit1.
TEST_F(SerialsTest, AListClearedAndRefilledStartsAtOne) {
  WriteFile(kDb, "X=y\r\n");
  data_.AppendSerial(kDb, "Fruit", "a");
  data_.AppendSerial(kDb, "Fruit", "b");
  data_.RemoveAllSerials(kDb, "Fruit");
  data_.AppendSerial(kDb, "Fruit", "c");
  ExpectFile("X=y\r\nFruit1=c\r\n");
}

// An Env that notes, for each write to one databank, whether the family's swap file was
// taken at that moment, and whether the databank was ever moved away or deleted.
class LockWatchEnv : public FakeClockEnv {
 public:
  using FakeClockEnv::FakeClockEnv;

  // An append to the databank is a write: record whether the swap file exists at that moment.
  Status AppendFile(std::string_view path, std::string_view data) override {
    if (path == databank) writes_under_swap.push_back(Stat(swap).has_value());
    return FakeClockEnv::AppendFile(path, data);
  }
  // A rename onto the databank is a rewrite landing and counts as a write; a rename away from it
  // means the databank left its name.
  Status RenameFile(std::string_view from, std::string_view to) override {
    if (to == databank) writes_under_swap.push_back(Stat(swap).has_value());
    if (from == databank) databank_went = true;
    return FakeClockEnv::RenameFile(from, to);
  }
  Status DeleteFile(std::string_view path) override {
    if (path == databank) databank_went = true;
    return FakeClockEnv::DeleteFile(path);
  }

  // Left empty until the test has written the starting file, so the setup writes are not recorded.
  std::string databank, swap;
  std::vector<bool> writes_under_swap;
  bool databank_went = false;
};

// For each serial writer, every write to the databank must happen while the swap file exists. The
// databank must never be renamed away or deleted, and the swap must be gone afterwards;
// SimpleAddSerial makes two writes.
TEST(SerialWritesTest, EveryWriteHoldsTheSwapLockAndKeepsTheDatabank) {
  struct Case {
    const char* name;
    std::function<void(Data&)> write;
    size_t writes;
  } cases[] = {
      {"AppendSerial", [](Data& d) { d.AppendSerial(kDb, "Fruit", "x"); }, 1},
      // Its RemoveEntry rewrites first, then it appends.
      {"SimpleAddSerial", [](Data& d) { d.SimpleAddSerial(kDb, "Fruit", "x", 1); }, 2},
      {"RemoveAllSerials", [](Data& d) { d.RemoveAllSerials(kDb, "Fruit"); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFamily family;
    LockWatchEnv env(family.Settings());
    Data data(env);
    data.InitDatabankAccess();
    EXPECT_OK(env.CreateFolder("C:\\Data"));
    EXPECT_OK(env.AppendFile(kDb, "Fruit1=a\r\nKeep=me\r\n"));
    env.databank = kDb;
    env.swap = data.data_temp_dir() + "\\KWB.Data.list.TMP";
    c.write(data);
    EXPECT_EQ(env.writes_under_swap, std::vector<bool>(c.writes, true));
    EXPECT_FALSE(env.databank_went);
    EXPECT_FALSE(env.FileExists(env.swap));
  }
}

}  // namespace
}  // namespace olm
