/*
 * Tests Data::Query end to end: which line of a databank answers a key, how the read cache
 * remembers answers and gives them up, and what empty names, keys and files do. A parameterized
 * suite covers the reading rules, and each other test writes a file, makes calls, and checks the
 * result, the IO log or the cache slots. Two tests cover the settled reader: it rolls back a
 * half-done write from a journal, and it yields nothing for a missing file. Cache tests rely on
 * the read family storing into slots 1, 2, 0 in turn.
 */
#include <gtest/gtest.h>

#include "support/store_fixture.h"

namespace olm {
namespace {

constexpr char kDb[] = "C:\\Shop\\Prices";

// name becomes the suffix of the generated test name. value is the answer Query must return for
// key.
struct QueryCase {
  const char* name;
  const char* file;
  const char* key;
  const char* value;
};

class QueryReads : public StoreTest, public testing::WithParamInterface<QueryCase> {};

TEST_P(QueryReads, FindsTheFirstLineOfTheKey) {
  WriteFile(kDb, GetParam().file);
  EXPECT_EQ(data_.Query(kDb, GetParam().key), GetParam().value);
}

// The first line of a key wins. Keys match trimmed and ignoring case under the code page. Only
// blanks are trimmed, so a tab stays in the value. A line without "=" is never an entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueryReads,
    testing::Values(QueryCase{"FirstLineCounts", "a=1\r\na=2\r\n", "a", "1"},
                    QueryCase{"CaseAndBlanksIgnored", "Name = x \r\n", " NAME ", "x"},
                    QueryCase{"LaterEqualsBelongToValue", "a = b = c\r\n", "a", "b = c"},
                    QueryCase{"TabsAreKept", "a=\tx\r\n", "a", "\tx"},
                    QueryCase{"LinesWithoutEqualsPassedOver", "a\r\nb=2\r\n", "a", ""},
                    QueryCase{"LinuxLineEnds", "a=1\nb=2\n", "b", "2"},
                    QueryCase{"LoneCrLineEnds", "a=1\rb=2\r", "b", "2"},
                    QueryCase{"NoFinalLineEnd", "a=1\r\nb=2", "b", "2"},
                    QueryCase{"AbsentKey", "a=1\r\n", "b", ""},
                    QueryCase{"CodePageLetters", "\xe8\x61j=tea\r\n", "\xc8\x41J", "tea"}),
    [](const testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.name); });

// A writer of ours killed in the middle of a write in place left "9" over "1" and its
// journal: a reader that walks the bytes itself gets them rolled back first.
TEST_F(StoreTest, SettledReaderRollsBackADeadWritersHalfDoneWrite) {
  WriteFile(kDb, "a=1\r\n");
  const FileStamp stamp = env_.Stat(kDb)->stamp;
  // The journal names the databank by its device and inode, so it applies only to this file.
  WriteFile(std::string(kDb) + ".~journal", "OLM rollback journal\r\n" +
                                                std::to_string(stamp.device) + " " +
                                                std::to_string(stamp.inode) + " 5 2 1\r\n1");
  // Overwriting offset 2 turns the "1" of "a=1" into "9", as a killed writer would have left it.
  ASSERT_TRUE(env_.OpenRandomAccess(kDb)->Write(2, "9").ok());
  auto reader = data_.OpenSettledReader(kDb);
  ASSERT_TRUE(reader);
  std::string bytes;
  ASSERT_TRUE(reader->Read(0, 100, &bytes).ok());
  EXPECT_EQ(bytes, "a=1\r\n");
  EXPECT_FALSE(Exists(std::string(kDb) + ".~journal"));
}

TEST_F(StoreTest, SettledReaderOfAMissingDatabankIsNone) {
  EXPECT_FALSE(data_.OpenSettledReader(kDb));
}

TEST_F(StoreTest, EmptyNameOrKeyTouchesNothing) {
  WriteFile(kDb, "a=1\r\n");
  StartLog();
  // An empty name or key returns before anything is resolved, so no log line is written.
  EXPECT_EQ(data_.Query("", "a"), "");
  EXPECT_EQ(data_.Query(kDb, ""), "");
  EXPECT_TRUE(LogMessages().empty());
  // A blank name gets as far as resolving and finds no file, so it logs with an empty trimmed name
  // and no serial.
  EXPECT_EQ(data_.Query("   ", "a"), "");  // resolved, no such file
  EXPECT_EQ(LogMessages(),
            (std::vector<std::string>{"Database  serial  Query [a] ==>> DATABANK NOT FOUND!!"}));
}

TEST_F(StoreTest, EmptyFileGivesNothingAndCachesNothing) {
  WriteFile(kDb, "");
  EXPECT_EQ(data_.Query(kDb, "a"), "");
  // An empty file returns before any read-cache slot is stored.
  for (const auto& slot : data_.caches().read.slots()) EXPECT_TRUE(slot.path.empty());
}

TEST_F(StoreTest, KeyWithEmptyFirstValueIsRemovedFromTheFile) {
  // The first "a" line has no value. Query answers empty and removes the key from the file, which
  // here takes the later "a=2" line as well.
  WriteFile(kDb, "a=\r\nb=1\r\na=2\r\n");
  EXPECT_EQ(data_.Query(kDb, "a"), "");
  EXPECT_EQ(ReadFile(kDb), "b=1\r\n");
}

TEST_F(StoreTest, CachesAnswerUntilTheFileChanges) {
  WriteFile(kDb, "a=1\r\nb=2\r\n");
  StartLog();
  EXPECT_EQ(data_.Query(kDb, "a"), "1");
  EXPECT_EQ(data_.Query(kDb, "a"), "1");
  // The file lookup ignores case, but a cached slot compares the trimmed key exactly, so "A" reads
  // the file again.
  EXPECT_EQ(data_.Query(kDb, "A"), "1");  // a slot for "a" does not serve "A"
  EXPECT_EQ(data_.Query(kDb, "zz"), "");
  EXPECT_EQ(data_.Query(kDb, "zz"), "");  // absent keys are remembered too
  EXPECT_EQ(LogMessages(),
            (std::vector<std::string>{
                "Database C:\\Shop\\Prices serial 1 Query [a] ==>> [1]",
                "Database C:\\Shop\\Prices Query [a] ==>> DeCached from read cache [1]",
                "Database C:\\Shop\\Prices serial 1 Query [A] ==>> [1]",
                "Database C:\\Shop\\Prices serial 1 Query [zz] ==>> []",
                "Database C:\\Shop\\Prices Query [zz] ==>> DeCached from read cache []"}));
}

TEST_F(StoreTest, ChangeWithinTheSameSecondAndLengthIsSeen) {
  WriteFile(kDb, "a=1\r\n");
  EXPECT_EQ(data_.Query(kDb, "a"), "1");
  // Another program rewrites the file at once, same length.
  family_.WriteHostFile("drive_c/Shop/Prices", "a=2\r\n");
  EXPECT_EQ(data_.Query(kDb, "a"), "2");
}

TEST_F(StoreTest, FourthKeyEvictsTheFirst) {
  WriteFile(kDb, "a=1\r\nb=2\r\nc=3\r\nd=4\r\n");
  // Stores go to slots 1, 2, 0 and then 1 again, so "d" overwrites "a" and only "b", "c" and "d"
  // stay cached.
  for (const char* key : {"a", "b", "c", "d"}) data_.Query(kDb, key);
  StartLog();
  data_.Query(kDb, "d");
  data_.Query(kDb, "a");
  auto log = LogMessages();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].find("DeCached from read cache [4]"), std::string::npos);
  EXPECT_EQ(log[1], "Database C:\\Shop\\Prices serial 1 Query [a] ==>> [1]");
}

TEST_F(StoreTest, StoresGoToSlotsOneTwoZeroAndStartAgainAfterClearing) {
  WriteFile(kDb, "a=1\r\n");
  std::vector<int> indices;
  for (const char* key : {"a", "b", "c", "d"}) {
    data_.Query(kDb, key);
    indices.push_back(data_.caches().read.replacement_index());
  }
  // The index after each store is the slot just filled. Slot 3 is never used, so only three
  // answers are ever held.
  EXPECT_EQ(indices, (std::vector<int>{1, 2, 0, 1}));
  EXPECT_TRUE(data_.caches().read.slots()[3].key.empty()) << "slot 3 is never filled";
  data_.ClearAllCaches();
  EXPECT_EQ(data_.caches().read.replacement_index(), 0);
  data_.Query(kDb, "a");
  EXPECT_EQ(data_.caches().read.slots()[1].key, "a");
}

TEST_F(StoreTest, DropCacheEntriesMatchesTrimmedIgnoringCase) {
  WriteFile(kDb, "Trawlix running=True\r\nother=1\r\n");
  data_.Query(kDb, "Trawlix running");
  data_.Query(kDb, "other");
  // The trimmed text is compared ignoring case against each slot's key and path, so only the
  // "Trawlix running" slot goes.
  data_.DropCacheEntries("trawlix RUNNING ");
  int filled = 0;
  for (const auto& slot : data_.caches().read.slots()) {
    EXPECT_NE(slot.key, "Trawlix running");
    filled += !slot.key.empty();
  }
  EXPECT_EQ(filled, 1);
  // Passing the resolved path empties every slot of that file, whatever its key.
  data_.DropCacheEntries(data_.ResolveDatabankPath(kDb));  // by path
  for (const auto& slot : data_.caches().read.slots()) EXPECT_TRUE(slot.key.empty());
}

TEST_F(StoreTest, CacheSwitchBypassesEveryCache) {
  WriteFile(kDb, "a=1\r\n");
  data_.set_cache_switch(true);
  data_.Set(kDb, "a", "2");
  StartLog();
  EXPECT_EQ(data_.Query(kDb, "a"), "2");
  EXPECT_EQ(data_.Query(kDb, "a"), "2");
  auto log = LogMessages();
  ASSERT_EQ(log.size(), 2u);
  // With the switch on, the second query is also a read of the file and is not served from any
  // cache.
  EXPECT_EQ(log[1], "Database C:\\Shop\\Prices serial 1 Query [a] ==>> [2]");
}

}  // namespace
}  // namespace olm
