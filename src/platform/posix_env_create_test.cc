// Creating a file that two writers of ours name in two letter cases at once: the host
// layer creates under an OS lock on the folder and looks the name up again inside it,
// so one file is made, not one per spelling.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <barrier>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix_env.h"
#include "support/expect_ok.h"
#include "support/spawn.h"
#include "support/test_family.h"

namespace olm {
namespace {

std::vector<std::string> NamesIn(const std::string& host_folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(host_folder)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct Creation {
  const char* name;
  std::function<void(Env&, std::string_view)> create;
};

const Creation kCreations[] = {
    {"AppendFile", [](Env& env, std::string_view p) { EXPECT_OK(env.AppendFile(p, "k=v\r\n")); }},
    {"AppendLocked",
     [](Env& env, std::string_view p) { EXPECT_OK(env.AppendLocked(p, "k=v\r\n")); }},
    {"LockFile", [](Env& env, std::string_view p) { env.LockFile(p, /*create=*/true); }},
};

void PrintTo(const Creation& c, std::ostream* os) {
  *os << c.name;
}

class CreateUnderFolderLock : public testing::TestWithParam<Creation> {};

// The other creator holds the folder's lock and makes "Bank" inside it; our creation of
// "bank" waits for the lock, then finds "Bank" and uses it.
TEST_P(CreateUnderFolderLock, WaitsForTheFolderAndFindsTheOtherSpelling) {
  TestFamily family;
  family.WriteHostFile("drive_c/Data/other", "");
  const std::string folder = family.HostPathOf("drive_c/Data");
  int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder_fd, 0);
  ASSERT_EQ(::flock(folder_fd, LOCK_EX), 0);

  std::thread ours([&] {
    PosixEnv env(family.Settings());
    GetParam().create(env, "c:\\data\\bank");
  });
  const bool waited = SeenWaitingForALock(::getpid(), 10);
  family.WriteHostFile("drive_c/Data/Bank", "");
  ::close(folder_fd);  // lets go of the lock
  ours.join();

  EXPECT_TRUE(waited);
  EXPECT_EQ(NamesIn(folder), (std::vector<std::string>{"Bank", "other"}));
}

INSTANTIATE_TEST_SUITE_P(Roads, CreateUnderFolderLock, testing::ValuesIn(kCreations),
                         [](const auto& info) { return std::string(info.param.name); });

// Two writers start together, one per spelling, many times over: one file each time.
TEST(CreateUnderFolderLockRace, TwoSpellingsAtOnceMakeOneFile) {
  TestFamily family;
  constexpr int kTries = 200;
  std::barrier start(2);
  auto writer = [&](const char* spelling) {
    PosixEnv env(family.Settings());
    for (int i = 0; i < kTries; ++i) {
      std::string folder = "C:\\T" + std::to_string(i);
      EXPECT_OK(env.CreateFolder(folder));
      start.arrive_and_wait();
      EXPECT_OK(env.AppendFile(folder + spelling, "k=v\r\n"));
    }
  };
  std::thread a(writer, "\\Bank"), b(writer, "\\bANK");
  a.join();
  b.join();
  int split = 0;
  for (int i = 0; i < kTries; ++i) {
    auto names = NamesIn(family.HostPathOf("drive_c/T" + std::to_string(i)));
    if (names.size() != 1) ++split;
  }
  EXPECT_EQ(split, 0);
}

}  // namespace
}  // namespace olm
