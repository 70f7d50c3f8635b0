// The post office stand-in. Each computer is a family root with its own context, so a
// delivery to another computer reads that computer's "C:\FileLoc" and writes its files
// exactly as its own post office would.
#include "postoffice/postoffice.h"

#include "family/family_names.h"
#include "platform/posix_env.h"
#include "postoffice/broker_relay.h"
#include "text/text.h"

namespace olm {

namespace {

constexpr std::string_view kDefaultInput = "C:\\OLM\\postoffice\\input.POF";
constexpr std::string_view kLog = "PostOffice.log";
// How often the input is looked at when no change of it was seen.
constexpr int kLookIntervalMs = 250;
// How much of a dropped message the journal is shown (the log has all of it).
constexpr size_t kShownBytes = 200;
// How far other computers' "Data: " reports may grow a data-variables databank with new
// keys. A remote search adds some 22 keys per databank searched; the family's own
// writes are not counted against it.
constexpr int32_t kMaxRemoteDataKeys = 10000;
constexpr int64_t kMaxRemoteDataBytes = 64 * 1024 * 1024;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Whether the report would add a key to the databank.
bool AddsKey(Data& data, const std::string& databank, const DataReport& report) {
  switch (report.verb) {
    case DataReport::Verb::kAppendSerial:
      return true;
    case DataReport::Verb::kSet:
      return !report.value.empty() && data.Query(databank, report.key).empty();
    default:
      return false;
  }
}

bool RoomForRemoteKeys(Data& data, const std::string& databank) {
  const std::optional<FileInfo> info = data.env().Stat(data.ResolveDatabankPath(databank));
  if (info && info->length >= kMaxRemoteDataBytes) return false;
  return data.NumberOfLines(databank) < kMaxRemoteDataKeys;
}

}  // namespace

DataReport ParseDataReport(std::string_view text) {
  DataReport report;
  // Leading blanks only: an empty value leaves the report ending in ", ".
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (StartsWith(text, "Set, ")) {
    text.remove_prefix(5);
    const size_t cut = text.rfind(", ");
    if (cut == std::string_view::npos) return report;
    report.verb = DataReport::Verb::kSet;
    report.key = text.substr(0, cut);
    report.value = text.substr(cut + 2);
  } else if (StartsWith(text, "Remove, ")) {
    report.verb = DataReport::Verb::kRemove;
    report.key = text.substr(8);
  } else if (StartsWith(text, "Append serial, ")) {
    text.remove_prefix(15);
    constexpr std::string_view kList = " search result, ";
    size_t cut = text.find(kList);
    size_t value_at;
    if (cut != std::string_view::npos) {
      cut += kList.size() - 2;
      value_at = cut + 2;
    } else {
      cut = text.find(", ");
      if (cut == std::string_view::npos) return report;
      value_at = cut + 2;
    }
    report.verb = DataReport::Verb::kAppendSerial;
    report.key = text.substr(0, cut);
    report.value = text.substr(value_at);
  }
  return report;
}

struct PostOffice::Computer {
  std::unique_ptr<PosixEnv> env;  // null for home
  std::unique_ptr<Context> owned;
  Context* ctx = nullptr;
};

PostOffice::PostOffice(Context& home, const std::vector<std::string>& peer_roots,
                       std::function<void(std::string_view)> print,
                       std::function<void(std::string_view)> journal)
    : home_(home),
      print_(std::move(print)),
      journal_(
          home.env, journal ? std::move(journal) : [this](std::string_view line) {
            print_("postoffice: " + std::string(line) + "\n");
          }) {
  auto self = std::make_unique<Computer>();
  self->ctx = &home;
  computers_.push_back(std::move(self));
  for (const std::string& root : peer_roots) {
    auto peer = std::make_unique<Computer>();
    HostSettings settings = HostSettings::FromEnvironment(home.env.ProgramName());
    settings.olm_root = root;
    settings.appdir.clear();
    peer->env = std::make_unique<PosixEnv>(settings);
    peer->owned = std::make_unique<Context>(*peer->env);
    peer->ctx = peer->owned.get();
    computers_.push_back(std::move(peer));
  }
  // A delivery whose write did not land is lost to its receiver: said, not only logged.
  for (auto& computer : computers_) {
    Context* ctx = computer->ctx;
    ctx->data.set_write_failure_listener([this, ctx](std::string_view databank, const Status& why) {
      Problem(WriteFailureText(*ctx, databank, why));
    });
  }
  input_path_ = home_.data.Query(kFileLocations, kPostOfficeInputKey);
  if (input_path_.empty()) {
    input_path_ = kDefaultInput;
    // A folder that cannot be made shows as the first write into it that fails.
    home_.env.CreateFolder(input_path_.substr(0, input_path_.rfind('\\'))).IgnoreError();
    home_.data.Set(kFileLocations, kPostOfficeInputKey, input_path_);
  }
}

PostOffice::~PostOffice() {
  // The home context outlives the office.
  home_.data.set_write_failure_listener(nullptr);
}

int PostOffice::DeliverAll() {
  int taken = 0;
  for (;;) {
    // One take decides the route of each entry: the entry looked at is the entry taken,
    // so an entry that arrives meanwhile is never routed as another's.
    File::Taken entry = home_.file.TakeTopEntry(input_path_);
    if (!entry.found || (!entry.removed && entry.why.empty())) return taken;
    if (!entry.removed) {
      Drop("cannot take the top entry of the input: " + entry.why);
      return taken;
    }
    if (relay_) {
      const int sent = SendThroughBroker(entry.text);
      if (sent < 0) {
        // Not acknowledged: the entry goes back and goes out again, first.
        home_.file.PutBackTaken(input_path_);
        return taken;
      }
      if (sent > 0) {
        ++taken;
        continue;
      }
    }
    ++taken;
    if (!entry.text.empty()) Deliver(entry.text);
  }
}

bool PostOffice::Run(bool once) {
  if (relay_) return RunLinked(once);
  Window& window = home_.env.window();
  window.WatchFile(input_path_);
  window.SetTimerInterval(kLookIntervalMs);
  for (;;) {
    if (DeliverAll() == 0 && once) return true;
    if (window.WaitForTick() == Window::Wake::kClosed) return true;
  }
}

PostOffice::Computer* PostOffice::Find(std::string_view id) {
  for (auto& computer : computers_) {
    if (Trim(computer->ctx->registry.GetLocalID()) == Trim(id)) return computer.get();
  }
  return nullptr;
}

void PostOffice::Log(std::string_view message) {
  home_.file.WriteLog(kLog, message);
}

void PostOffice::Problem(const std::string& line) {
  Log(line);
  journal_.Note(line);
}

void PostOffice::Drop(std::string_view why) {
  Log("Dropped: " + std::string(why));
  // The text may come from another computer: one line, cut short, for the journal.
  std::string shown = ShowLineEnds(why.substr(0, kShownBytes));
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  if (why.size() > kShownBytes) shown += "...";
  journal_.Note("dropped: " + shown);
}

SourcedMessage PostOffice::SenderAndText(const std::string& entry) {
  if (!MentionsSourceHeader(entry)) return {std::string(kThisComputer), entry};
  return home_.file.ParseSourceHeader(entry);
}

void PostOffice::Deliver(const std::string& entry) {
  auto [source, text] = SenderAndText(entry);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();

  Computer* to = nullptr;
  std::string_view rest = text;
  if (StartsWith(rest, "DO ")) {
    to = computers_.front().get();
    rest.remove_prefix(3);
  } else if (StartsWith(rest, "SENDTO [")) {
    const size_t close = rest.find("] ");
    if (close == std::string_view::npos) return Drop("no end of address: " + text);
    const std::string id(rest.substr(8, close - 8));
    to = Find(id);
    if (to == nullptr) return Drop("unknown computer [" + id + "]: " + text);
    rest.remove_prefix(close + 2);
  } else {
    return Drop("no envelope: " + text);
  }

  const size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return Drop("no application: " + text);
  const std::string app = TrimCopy(rest.substr(0, colon));
  std::string_view message = rest.substr(colon + 1);
  if (!message.empty() && message.front() == ' ') message.remove_prefix(1);
  Context& dest = *to->ctx;

  if (app == "Data") {
    const std::string databank = dest.data.Query(kFileLocations, kDataVariablesKey);
    const DataReport report = ParseDataReport(message);
    // Another computer's reports may grow the databank only so far: past that they may
    // change and remove its keys, not add more.
    const std::string sender = NamesThisComputer(source) ? home_.registry.GetLocalID() : source;
    if (Trim(sender) != Trim(dest.registry.GetLocalID()) && AddsKey(dest.data, databank, report) &&
        !RoomForRemoteKeys(dest.data, databank)) {
      return Drop("the data-variables databank " + databank + " holds " +
                  std::to_string(kMaxRemoteDataKeys) + " keys or " +
                  std::to_string(kMaxRemoteDataBytes) +
                  " bytes already, as many as another computer's reports may add to: " + text);
    }
    switch (report.verb) {
      case DataReport::Verb::kSet:
        return dest.data.Set(databank, report.key, report.value);
      case DataReport::Verb::kRemove:
        return dest.data.RemoveEntry(databank, report.key);
      case DataReport::Verb::kAppendSerial:
        return dest.data.AppendSerial(databank, report.key, report.value);
      case DataReport::Verb::kUnknown:
        return Drop("unknown data report: " + text);
    }
  }
  if (app == "User") {
    print_(source + ": " + std::string(message) + "\n");
    return;
  }
  const std::string path = dest.data.Query(kFileLocations, app + " interface");
  if (path.empty()) return Drop("no interface file for " + app + ": " + text);
  // A sender without a header is on this computer: the header names this computer.
  if (NamesThisComputer(source)) source = home_.registry.GetLocalID();
  if (Status s = dest.file.WriteEntry(path, dest.file.MakeSourceHeader(source, message)); !s.ok()) {
    Drop("cannot deliver to " + path + ": " + s.ToString() + ": " + text);
  }
}

}  // namespace olm
