// Every write road of the store failed once by the fault-injecting Env: the databank is
// left whole (old, or the state an earlier step of the operation made), no lock or
// litter stays behind, and the caches answer what the file holds, so the next serial
// append leaves no gap.
#include <errno.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "databank/data.h"
#include "support/expect_ok.h"
#include "support/fault_env.h"
#include "support/test_family.h"

namespace olm {
namespace {

constexpr char kDb[] = "C:\\Shop\\Prices";
using Op = FaultEnv::Op;

struct Road {
  std::string name;
  std::string before;  // the databank's bytes
  std::function<void(Data&)> write;
  Op fail;
  int error_number;
  std::string after;  // the databank once the failed write is over
};

void PrintTo(const Road& road, std::ostream* os) {
  *os << road.name;
}

class WriteFailureTest : public testing::TestWithParam<Road> {
 protected:
  WriteFailureTest() {
    EXPECT_OK(env_.CreateFolder("C:\\Shop"));
    EXPECT_OK(env_.AppendFile(kDb, GetParam().before));
    data_.InitDatabankAccess();
  }
  std::string File() {
    std::string contents;
    env_.ReadFile(kDb, &contents).IgnoreError();
    return contents;
  }

  TestFamily family_;
  FakeClockEnv clock_{family_.Settings()};
  FaultEnv env_{clock_};
  Data data_{env_};
};

TEST_P(WriteFailureTest, LeavesTheFileWholeAndTheCachesTruthful) {
  const Road& road = GetParam();
  const std::string keys[] = {"a", "b", "k", "x", "S1", "S2", "S3"};
  for (const std::string& key : keys) data_.Query(kDb, key);  // fill the read cache
  data_.NextFreeSerial(kDb, "S");

  env_.FailNext(road.fail, road.error_number);
  road.write(data_);
  ASSERT_EQ(env_.failures(), 1) << "the write never reached the failing call";
  EXPECT_EQ(File(), road.after);
  // The store tells its caller that the write did not land, and why.
  EXPECT_EQ(data_.last_write_status().error_number(), road.error_number)
      << data_.last_write_status().ToString();
  EXPECT_FALSE(env_.FileExists(data_.data_temp_dir() + "\\KWB.Shop.Prices.TMP"));
  EXPECT_FALSE(env_.FileExists(std::string(kDb) + ".~new"));

  // What the caches answer equals what the file answers.
  std::vector<std::string> cached, fresh;
  for (const std::string& key : keys) cached.push_back(data_.Query(kDb, key));
  const int32_t cached_next = data_.NextFreeSerial(kDb, "S");
  data_.ClearAllCaches();
  for (const std::string& key : keys) fresh.push_back(data_.Query(kDb, key));
  EXPECT_EQ(cached, fresh);
  EXPECT_EQ(cached_next, data_.NextFreeSerial(kDb, "S"));

  // The next append takes the first free number.
  data_.AppendSerial(kDb, "S", "next");
  EXPECT_OK(data_.last_write_status());
  data_.ClearAllCaches();
  const int32_t next = data_.NextFreeSerial(kDb, "S");
  EXPECT_EQ(data_.Query(kDb, "S" + std::to_string(next - 1)), "next");
}

const Road kRoads[] = {
    {"Append", "a=1\r\n", [](Data& d) { d.Set(kDb, "b", "2"); }, Op::kAppend, ENOSPC, "a=1\r\n"},
    {"InPlace", "k=abc\r\n", [](Data& d) { d.Set(kDb, "k", "xyz"); }, Op::kRandomWrite, EIO,
     "k=abc\r\n"},
    {"RewriteCannotCreate", "k=ab\r\n", [](Data& d) { d.Set(kDb, "k", "abcdef"); }, Op::kWriteNew,
     ENOSPC, "k=ab\r\n"},
    {"RewriteCannotSync", "k=ab\r\n", [](Data& d) { d.Set(kDb, "k", "abcdef"); }, Op::kSync, EIO,
     "k=ab\r\n"},
    {"RewriteCannotRename", "k=ab\r\n", [](Data& d) { d.Set(kDb, "k", "abcdef"); }, Op::kRename,
     EXDEV, "k=ab\r\n"},
    {"Removal", "k=1\r\nx=2\r\n", [](Data& d) { d.RemoveEntry(kDb, "k"); }, Op::kRename, EACCES,
     "k=1\r\nx=2\r\n"},
    {"AppendSerial", "S1=a\r\n", [](Data& d) { d.AppendSerial(kDb, "S", "b"); }, Op::kAppend,
     ENOSPC, "S1=a\r\n"},
    {"SimpleAddSerial", "S1=a\r\n", [](Data& d) { d.SimpleAddSerial(kDb, "S", "b", 2); },
     Op::kAppend, ENOSPC, "S1=a\r\n"},
    {"RemoveAllSerials", "S1=a\r\nS2=b\r\nx=1\r\n", [](Data& d) { d.RemoveAllSerials(kDb, "S"); },
     Op::kRename, EXDEV, "S1=a\r\nS2=b\r\nx=1\r\n"},
    // The last serial moves into the hole in place; removing it then fails.
    {"RemoveSerial", "S1=a\r\nS2=b\r\n", [](Data& d) { d.RemoveSerial(kDb, "S", "a"); },
     Op::kRename, EXDEV, "S1=b\r\nS2=b\r\n"},
};

INSTANTIATE_TEST_SUITE_P(EveryRoad, WriteFailureTest, testing::ValuesIn(kRoads),
                         [](const testing::TestParamInfo<Road>& info) { return info.param.name; });

}  // namespace
}  // namespace olm
