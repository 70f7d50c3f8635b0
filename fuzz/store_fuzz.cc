// The store against a model: a fuzzed run of writes (Set, RemoveEntry, the serial
// operations), reads, cache clears and fresh views (another process's Data) on one
// databank, each read checked against a map of key to value. At the end a fresh Data
// reads every key, the file itself is checked line by line, and nothing is left in the
// temporary folder or beside the databank.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>

#include "databank/data.h"
#include "fuzz_check.h"
#include "platform/posix_env.h"
#include "text/line_reader.h"
#include "text/text.h"

namespace olm {
namespace {

constexpr char kTemp[] = "C:\\Temp";
// One databank under three spellings: the host layer finds it ignoring case.
constexpr const char* kNames[] = {"C:\\Fuzz\\Bank", "c:\\fuzz\\BANK", "C:/Fuzz/./Bank"};
constexpr const char* kKeys[] = {"k",      "K",   " k ", "Fruit", "fruit",     "FRUIT1",
                                 "Fruit2", "a b", "A B", "x",     "Old fruit", "\tk"};

class Model {
 public:
  explicit Model(const CodePage& cp) : cp_(cp) {}

  std::string KeyOf(std::string_view key) const { return cp_.Upper(Trim(key)); }
  std::string Get(std::string_view key) const {
    auto it = values_.find(KeyOf(key));
    return it == values_.end() ? std::string() : it->second;
  }
  void Set(std::string_view key, std::string_view value) {
    if (Trim(key).empty() || !EntryRefusal(key, value).empty()) return;
    if (Trim(value).empty()) {
      values_.erase(KeyOf(key));
    } else {
      values_[KeyOf(key)] = TrimCopy(value);
    }
  }
  int32_t NextFreeSerial(std::string_view base) const {
    int32_t n = 1;
    while (!Get(std::string(base) + std::to_string(n)).empty()) ++n;
    return n;
  }
  void RemoveAllContaining(std::string_view base) {
    const std::string wanted = KeyOf(base);
    for (auto it = values_.begin(); it != values_.end();) {
      it = it->first.find(wanted) != std::string::npos ? values_.erase(it) : std::next(it);
    }
  }
  const std::map<std::string, std::string>& values() const { return values_; }

 private:
  const CodePage& cp_;
  std::map<std::string, std::string> values_;  // upper-cased trimmed key -> trimmed value
};

std::string& Root() {
  static std::string root;
  return root;
}

struct Family {
  Family() {
    std::string base =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    root = base + "/olm-store-fuzz-XXXXXX";
    if (::mkdtemp(root.data()) == nullptr) std::abort();
    Root() = root;
    HostSettings settings;
    settings.olm_root = root;
    settings.program_name = "fuzz";
    env = std::make_unique<PosixEnv>(settings);
    env->CreateFolder(kTemp);
    env->CreateFolder("C:\\Fuzz");
    std::atexit([] { std::filesystem::remove_all(Root()); });
    Data setup(*env);
    setup.Set("C:\\FileLoc", "Temporary path", kTemp);
  }
  std::string root;
  std::unique_ptr<PosixEnv> env;
};

// No value whose trimmed text ends in "=": the rewrite drops such a line as a line of
// empty value, as every program of the family does.
std::string Sanitised(std::string_view text) {
  std::string out(text);
  std::string_view trimmed = Trim(out);
  if (!trimmed.empty() && trimmed.back() == '=') out.append("v");
  return out;
}

class Run {
 public:
  Run(Family& family, fuzz::InputReader& in)
      : env_(*family.env), in_(in), model_(env_.code_page()) {
    data_ = std::make_unique<Data>(env_);
  }

  std::string Name() { return kNames[in_.Byte() % std::size(kNames)]; }
  std::string Key() {
    const uint8_t b = in_.Byte();
    if (b < 200) return kKeys[b % std::size(kKeys)];
    return std::string(in_.Text(8));
  }
  std::string Value() {
    const uint8_t b = in_.Byte();
    return Sanitised(in_.Text(b < 230 ? 16 : 255));
  }

  void CheckQuery(std::string_view key) {
    const std::string got = data_->Query(Name(), key);
    const std::string want = Trim(key).empty() ? std::string() : model_.Get(key);
    FUZZ_CHECK(env_.code_page().EqualsIgnoreCase(got, want));
  }

  void Step() {
    switch (in_.Byte() % 10) {
      case 0: {
        std::string key = Key(), value = Value();
        data_->Set(Name(), key, value);
        model_.Set(key, value);
        break;
      }
      case 1: {
        std::string key = Key();
        data_->RemoveEntry(Name(), key);
        model_.Set(key, {});
        break;
      }
      case 2:
        CheckQuery(Key());
        break;
      case 3: {
        std::string base = Key(), value = Value();
        const int32_t n = model_.NextFreeSerial(base);
        FUZZ_CHECK(data_->NextFreeSerial(Name(), base) == n);
        data_->AppendSerial(Name(), base, value);
        model_.Set(base + std::to_string(n), value);
        break;
      }
      case 4: {
        std::string base = Key();
        data_->RemoveAllSerials(Name(), base);
        model_.RemoveAllContaining(base);
        break;
      }
      case 5:
        data_->ClearAllCaches();
        break;
      case 6:
        data_ = std::make_unique<Data>(env_);
        break;
      case 7: {
        std::string base = Key(), value = Value();
        const int32_t n = static_cast<int8_t>(in_.Byte());
        data_->SimpleAddSerial(Name(), base, value, n);
        model_.Set(TrimCopy(base) + std::to_string(n), value);
        break;
      }
      case 8: {
        std::string base = Key();
        const int32_t number = in_.Byte() % 5;
        const int32_t count = model_.NextFreeSerial(base) - 1;
        data_->RemoveSerialNumber(Name(), base, number);
        if (number >= 1 && number <= count) {
          const std::string last = base + std::to_string(count);
          if (number != count) model_.Set(base + std::to_string(number), model_.Get(last));
          model_.Set(last, {});
        }
        break;
      }
      case 9:
        for (const auto& [key, value] : model_.values()) CheckQuery(key);
        break;
    }
    // Nothing of a finished write stays in the temporary folder or beside the databank.
    FUZZ_CHECK(std::filesystem::is_empty(env_.HostPath(kTemp)));
  }

  void CheckFile() {
    data_ = std::make_unique<Data>(env_);
    for (const auto& [key, value] : model_.values()) CheckQuery(key);
    std::string contents;
    env_.ReadFile(kNames[0], &contents);
    FUZZ_CHECK(contents.empty() || contents.ends_with("\r\n"));
    std::map<std::string, std::string> first_values;
    LineReader reader(contents, LineEnds::kDatabank);
    Line line;
    while (reader.Next(&line)) {
      FUZZ_CHECK(line.end_length == 2);
      const size_t eq = line.text.find('=');
      FUZZ_CHECK(eq != std::string_view::npos);  // only entries are ever written
      first_values.emplace(model_.KeyOf(line.text.substr(0, eq)),
                           TrimCopy(line.text.substr(eq + 1)));
    }
    for (const auto& [key, value] : first_values) {
      if (value.empty()) continue;  // reads as absent
      auto it = model_.values().find(key);
      FUZZ_CHECK(it != model_.values().end());
      FUZZ_CHECK(env_.code_page().EqualsIgnoreCase(it->second, value));
    }
    for (const auto& [key, value] : model_.values()) FUZZ_CHECK(first_values.count(key) == 1);
    // The databank alone, under the one spelling that created it.
    const auto folder = std::filesystem::directory_iterator(env_.HostPath("C:\\Fuzz"));
    FUZZ_CHECK(std::distance(begin(folder), end(folder)) <= 1);
  }

 private:
  PosixEnv& env_;
  fuzz::InputReader& in_;
  Model model_;
  std::unique_ptr<Data> data_;
};

}  // namespace
}  // namespace olm

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static olm::Family family;
  family.env->DeleteFile(olm::kNames[0]);
  olm::fuzz::InputReader in(data, size);
  olm::Run run(family, in);
  for (int steps = 0; steps < 64 && !in.empty(); ++steps) run.Step();
  run.CheckFile();
  return 0;
}
