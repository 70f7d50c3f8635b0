// Another program's write that lands right after ours, or right after our read, before
// the stamp is taken: no cache may then answer with what the file no longer holds.
#include <gtest/gtest.h>

#include "support/fault_env.h"
#include "support/store_fixture.h"

namespace olm {
namespace {

constexpr char kDb[] = "C:\\Shop\\Prices";

class StaleCacheTest : public StoreTest {
 protected:
  // Started first, so its own reads and writes of "C:\FileLoc" meet no hook.
  void SetUp() override { store_.InitDatabankAccess(); }

  // The other program's write: the whole file replaced (a length ours never makes).
  std::function<void()> Writes(std::string contents) {
    return [this, contents] { WriteFile(kDb, contents); };
  }

  FaultEnv hooks_{env_};
  Data store_{hooks_};
};

TEST_F(StaleCacheTest, QueryReadsThenAnotherWriteLands) {
  WriteFile(kDb, "k=No\r\n");
  hooks_.AfterNth(FaultEnv::Op::kRead, 1, Writes("k=Yes, done\r\n"));
  EXPECT_EQ(store_.Query(kDb, "k"), "No");  // what it read
  EXPECT_EQ(store_.Query(kDb, "k"), "Yes, done");
}

struct WriteCase {
  const char* name;
  const char* file;
  const char* value;
  FaultEnv::Op after;  // the call that ends our write: the nth of its kind
  int nth;
};

class StaleAfterWrite : public StaleCacheTest, public testing::WithParamInterface<WriteCase> {};

TEST_P(StaleAfterWrite, SetWritesThenAnotherWriteLands) {
  const WriteCase& c = GetParam();
  WriteFile(kDb, c.file);
  hooks_.AfterNth(c.after, c.nth, Writes("k=theirs, much longer\r\n"));
  store_.Set(kDb, "k", c.value);
  EXPECT_EQ(store_.Query(kDb, "k"), "theirs, much longer");
}

INSTANTIATE_TEST_SUITE_P(
    Roads, StaleAfterWrite,
    testing::Values(WriteCase{"Append", "a=1\r\n", "v", FaultEnv::Op::kAppend, 1},
                    // The second removal of the journal (the first clears litter before
                    // the write) commits a write in place.
                    WriteCase{"InPlace", "k=abc\r\n", "xy", FaultEnv::Op::kDelete, 2},
                    WriteCase{"Rewrite", "k=1\r\n", "longer", FaultEnv::Op::kRename, 1}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// The count of a list cached under a stamp that already held another writer's serial
// would hand that serial's number out again, and the next append would overwrite it.
TEST_F(StaleCacheTest, AppendSerialThenAnotherAppendLands) {
  WriteFile(kDb, "L1=a\r\n");
  hooks_.AfterNth(FaultEnv::Op::kAppend, 1,
                  [this] { ASSERT_TRUE(env_.AppendFile(kDb, "L3=theirs\r\n").ok()); });
  store_.AppendSerial(kDb, "L", "b");
  store_.AppendSerial(kDb, "L", "d");
  EXPECT_EQ(ReadFile(kDb), "L1=a\r\nL2=b\r\nL3=theirs\r\nL4=d\r\n");
}

}  // namespace
}  // namespace olm
