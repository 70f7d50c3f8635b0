// Several processes writing and reading one databank at once, each with its own Env and
// Data, under different names for the same file: no write is lost, no reader sees a key
// vanish that nobody removed, and no line is ever torn or glued to another.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "databank/data.h"
#include "platform/posix_env.h"
#include "support/test_family.h"

namespace olm {
namespace {

constexpr int kWriters = 4;
constexpr int kReaders = 2;
constexpr int kWritesPerWriter = 150;
constexpr int kKeysPerWriter = 6;
constexpr int kPermanentKeys = 12;
constexpr int kMinReaderPasses = 20;
// A child that deadlocks ends by SIGALRM, so the test fails instead of hanging.
constexpr unsigned kChildTimeLimitSeconds = 120;

constexpr char kTitleLine[] = "Price list of the shop";  // no "=": every rewrite keeps it

// Names of the one file C:\Shop\Prices; each gives the store another swap path, so only
// the OS lock keeps their writers apart.
struct Naming {
  const char* databank;
  const char* appdir;  // empty: the default application folder
};
constexpr Naming kNamings[] = {
    {"C:\\Shop\\Prices", ""},
    {"Prices", "C:\\Shop"},
    {"c:\\SHOP\\prices", ""},
};

std::string PermanentKey(int j) {
  return "Permanent " + std::to_string(j);
}
std::string PermanentValue(int j) {
  return "fixed value " + std::to_string(j);
}
std::string WriterKey(int writer, int k) {
  return "w" + std::to_string(writer) + "k" + std::to_string(k);
}

// A value of the given length that no other write uses, so no write is ever skipped as
// already recorded.
std::string UniqueValue(int writer, int step, size_t length) {
  std::string value = "v" + std::to_string(writer) + "." + std::to_string(step) + ".";
  value.resize(std::max(length, value.size()), 'x');
  return value;
}

struct Write {
  std::string key;
  std::string value;  // empty: the key is removed
};

// The writes of one writer, the same in the child that makes them and in the parent that
// checks them. Every road of Set comes up: appending a missing key, writing in place a
// value of equal length, rewriting for a longer value, and rewriting to remove.
std::vector<Write> WriterScript(int writer) {
  std::mt19937 rng(7919u * static_cast<unsigned>(writer + 1));
  std::vector<std::string> held(kKeysPerWriter);
  std::vector<Write> script;
  for (int step = 0; step < kWritesPerWriter; ++step) {
    const int k = static_cast<int>(rng() % kKeysPerWriter);
    std::string& now = held[k];
    std::string value;
    if (now.empty()) {
      value = UniqueValue(writer, step, 10 + rng() % 8);
    } else {
      switch (rng() % (now.size() > 40 ? 2 : 3)) {
        case 0:
          value = UniqueValue(writer, step, now.size());
          break;
        case 1:
          break;  // removal
        default:
          value = UniqueValue(writer, step, now.size() + 1 + rng() % 8);
      }
    }
    script.push_back({WriterKey(writer, k), value});
    now = value;
  }
  return script;
}

// What the databank may hold: every value a key can ever have, and the final state.
struct Expectations {
  std::map<std::string, std::set<std::string>> possible;
  std::map<std::string, std::string> final_value;  // empty: absent at the end
};

Expectations Expect() {
  Expectations e;
  for (int j = 0; j < kPermanentKeys; ++j) {
    e.possible[PermanentKey(j)].insert(PermanentValue(j));
    e.final_value[PermanentKey(j)] = PermanentValue(j);
  }
  for (int w = 0; w < kWriters; ++w) {
    for (const Write& write : WriterScript(w)) {
      if (!write.value.empty()) e.possible[write.key].insert(write.value);
      e.final_value[write.key] = write.value;
    }
  }
  return e;
}

// Empty when the file ends with CR LF and each of its lines is the title line or one
// entry "key=value" that the key can hold, each key at most once; otherwise what is wrong.
// The entries found go to *entries.
std::string CheckLines(const std::string& contents, const Expectations& e,
                       std::map<std::string, std::string>* entries) {
  if (contents.size() < 2 || contents.compare(contents.size() - 2, 2, "\r\n") != 0) {
    return "the file does not end with CR LF";
  }
  int titles = 0;
  size_t pos = 0;
  while (pos < contents.size()) {
    const size_t end = contents.find("\r\n", pos);
    const std::string line = contents.substr(pos, end - pos);
    pos = end + 2;
    if (line.find_first_of("\r\n") != std::string::npos) return "stray line end in: " + line;
    if (line == kTitleLine) {
      ++titles;
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return "unknown line: " + line;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    auto known = e.possible.find(key);
    if (known == e.possible.end() || known->second.count(value) == 0) {
      return "unknown entry: " + line;
    }
    if (!entries->emplace(key, value).second) return "key twice: " + key;
  }
  if (titles != 1) return "title line count " + std::to_string(titles);
  return {};
}

// The value of a key as the file holds it now, past every cache.
std::string QueryFile(Data& data, const char* databank, const std::string& key) {
  data.set_cache_switch(true);
  std::string value = data.Query(databank, key);
  data.set_cache_switch(false);
  return value;
}

HostSettings SettingsFor(const TestFamily& family, const Naming& naming) {
  HostSettings s = family.Settings();
  s.appdir = naming.appdir;
  return s;
}

// Runs body in a child process, which ends with body's result as its exit status.
template <typename Body>
pid_t Spawn(Body body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::alarm(kChildTimeLimitSeconds);
  int status = 3;
  try {
    status = body();
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "child: %s\n", ex.what());
  }
  ::_exit(status);
}

int Fail(const char* who, int number, const std::string& what) {
  std::fprintf(stderr, "%s %d: %s\n", who, number, what.c_str());
  return 1;
}

// Writes its script; after each write every key of its own must read back as it last
// wrote it, whatever the others did meanwhile.
int RunWriter(const TestFamily& family, int writer) {
  const Naming& naming = kNamings[writer % std::size(kNamings)];
  PosixEnv env(SettingsFor(family, naming));
  Data data(env);
  std::map<std::string, std::string> mine;
  for (const Write& write : WriterScript(writer)) {
    data.Set(naming.databank, write.key, write.value);
    mine[write.key] = write.value;
    for (const auto& [key, value] : mine) {
      const std::string got = QueryFile(data, naming.databank, key);
      if (got != value) {
        return Fail("writer", writer, key + " reads [" + got + "], wrote [" + value + "]");
      }
    }
  }
  return 0;
}

bool Stopped(int stop_fd) {
  pollfd p{stop_fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;  // the parent closed its end
}

// Reads until told to stop: the permanent keys always hold their values, writers' keys
// hold one of their values or nothing, and the raw file is always whole.
int RunReader(const TestFamily& family, int reader, const Expectations& e, int stop_fd) {
  const Naming& naming = kNamings[(reader + 1) % std::size(kNamings)];
  PosixEnv env(SettingsFor(family, naming));
  Data data(env);
  data.set_cache_switch(true);  // every Query reads the file
  const std::string path = data.ResolveDatabankPath(naming.databank);
  std::string contents;
  for (int pass = 0; pass < kMinReaderPasses || !Stopped(stop_fd); ++pass) {
    for (const auto& [key, values] : e.possible) {
      const std::string got = data.Query(naming.databank, key);
      const bool permanent = key.starts_with("Permanent");
      if (permanent ? got != *values.begin() : !got.empty() && values.count(got) == 0) {
        return Fail("reader", reader, key + " reads [" + got + "]");
      }
    }
    std::map<std::string, std::string> entries;
    if (!env.ReadFile(path, &contents)) return Fail("reader", reader, "no file");
    if (std::string bad = CheckLines(contents, e, &entries); !bad.empty()) {
      return Fail("reader", reader, bad);
    }
  }
  return 0;
}

std::vector<std::string> HostFolderNames(Env& env, const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(env.HostPath(folder))) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST(StoreStressTest, WritersUnderDifferentNamesLoseNothingAndReadersSeeWholeFiles) {
  TestFamily family;
  const Expectations e = Expect();
  {
    PosixEnv env(family.Settings());
    ASSERT_TRUE(env.CreateFolder("C:\\Temp"));
    ASSERT_TRUE(env.CreateFolder("C:\\Shop"));
    ASSERT_TRUE(env.AppendFile("C:\\FileLoc", "Temporary path=C:\\Temp\r\n"));
    std::string initial = std::string(kTitleLine) + "\r\n";
    for (int j = 0; j < kPermanentKeys; ++j) {
      initial += PermanentKey(j) + "=" + PermanentValue(j) + "\r\n";
    }
    ASSERT_TRUE(env.AppendFile("C:\\Shop\\Prices", initial));
  }

  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  std::vector<pid_t> readers, writers;
  for (int r = 0; r < kReaders; ++r) {
    readers.push_back(Spawn([&] {
      ::close(stop[1]);
      return RunReader(family, r, e, stop[0]);
    }));
  }
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(Spawn([&] {
      ::close(stop[1]);
      return RunWriter(family, w);
    }));
  }
  auto expect_clean_exit = [](pid_t pid, const char* who, int number) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << who << " " << number << " ended with status " << status;
  };
  for (int w = 0; w < kWriters; ++w) expect_clean_exit(writers[w], "writer", w);
  ::close(stop[1]);
  for (int r = 0; r < kReaders; ++r) expect_clean_exit(readers[r], "reader", r);
  ::close(stop[0]);

  // Every key holds its writer's last value, removed keys are gone, and the file is whole.
  PosixEnv env(family.Settings());
  std::string contents;
  ASSERT_TRUE(env.ReadFile("C:\\Shop\\Prices", &contents));
  std::map<std::string, std::string> entries;
  ASSERT_EQ(CheckLines(contents, e, &entries), "");
  for (const auto& [key, value] : e.final_value) {
    auto found = entries.find(key);
    EXPECT_EQ(found == entries.end() ? std::string() : found->second, value) << key;
  }
  for (const Naming& naming : kNamings) {
    PosixEnv named_env(SettingsFor(family, naming));
    Data data(named_env);
    for (const auto& [key, value] : e.final_value) {
      EXPECT_EQ(data.Query(naming.databank, key), value) << naming.databank << " " << key;
    }
  }
  // No swap file and no half-built replacement stays behind.
  for (const std::string& name : HostFolderNames(env, "C:\\Temp")) {
    EXPECT_FALSE(name.starts_with("KWB.")) << name;
  }
  EXPECT_EQ(HostFolderNames(env, "C:\\Shop"), std::vector<std::string>{"Prices"});
}

}  // namespace
}  // namespace olm
