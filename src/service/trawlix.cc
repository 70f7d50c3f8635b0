// The polling pass and the search. Reports go one of two ways, chosen once per request:
// into the local data-variables databank, or as "Data: " messages to the requester.
#include "service/trawlix.h"

#include "service/keyword_scan.h"
#include "service/poll_interval.h"
#include "service/search_request.h"
#include "service/service_texts.h"
#include "text/text.h"

namespace olm {

namespace {
constexpr double kCloseLookInterval = 0.05;  // seconds between looks for a close request
}  // namespace

// The three moments of a scan that are reported.
class Trawlix::Reports {
 public:
  virtual ~Reports() = default;
  virtual void Start() = 0;
  virtual void Match(std::string_view reported) = 0;
  virtual void End() = 0;
};

// A requester on this computer: the keys of the data-variables databank.
class Trawlix::LocalReports : public Reports {
 public:
  LocalReports(Data& data, const std::string& databank, const std::string& name,
               std::string result_list)
      : data_(data), databank_(databank), name_(name), result_list_(std::move(result_list)) {}

  void Start() override {
    data_.Set(databank_, name_ + " searching completed", "No");
    // Clears by containment: the path form's list and the STANDARD form's ID-prefixed one.
    data_.RemoveAllSerials(databank_, name_ + " search result");
  }
  void Match(std::string_view reported) override {
    data_.AppendSerial(databank_, result_list_, reported);
  }
  void End() override { data_.Set(databank_, name_ + " searching completed", "Yes"); }

 private:
  Data& data_;
  const std::string& databank_;
  const std::string& name_;
  std::string result_list_;
};

// A requester on another computer (or one that gave no source): "Data: " messages.
class Trawlix::RemoteReports : public Reports {
 public:
  RemoteReports(ServiceLinks& links, std::string to, const std::string& name, const std::string& id)
      : links_(links),
        to_(std::move(to)),
        completed_(name + " searching completed"),
        result_(id + "'s " + name + " search result"),
        response_(id + "'s " + name + " search response") {}

  void Start() override {
    Send("Data: Set, " + completed_ + ", No");
    Send("Data: Remove, " + result_);
    Send("Data: Remove, " + response_);
  }
  void Match(std::string_view reported) override {
    Send("Data: Set, " + completed_ + ", No");
    Send("Data: Set, " + response_ + ", Yes");
    Send("Data: Append serial, " + result_ + ", " + std::string(reported));
  }
  void End() override { Send("Data: Set, " + completed_ + ", Yes"); }

 private:
  void Send(const std::string& text) { links_.SendMessage(to_, text); }

  ServiceLinks& links_;
  std::string to_;
  std::string completed_, result_, response_;
};

bool Trawlix::Pass(bool timer_tick) {
  window_.SetLabel(kLabelReady);
  const std::string message = links_.ReceiveMessage();
  if (message.empty()) {
    if (timer_tick) {
      const int interval = window_.TimerInterval();
      const int pulse = links_.GetPulse();
      if (std::optional<int> next = IdleInterval(interval, pulse)) {
        window_.SetTimerInterval(*next);
      }
    }
    return false;
  }
  window_.SetLabel(kLabelReceived);
  const std::string word = CommandWord(env_.code_page(), message);
  if (word == "!") {
    links_.ReplyToSource(kPresenceAnswer);
  } else if (word == "?") {
    links_.ReplyToSource(kUsageText);
  } else if (!HandleSearchRequest(message, word)) {
    return true;
  }
  window_.SetTimerInterval(1);
  return true;
}

bool Trawlix::HandleSearchRequest(std::string_view message, std::string_view command_word) {
  if (command_word == "STANDARD") {
    const StandardFormRequest request = ParseStandardForm(message);
    const bool local = IsLocalRequest();
    if (!local && !RemoteNamesFit({request.app_short_name, request.databank})) return false;
    const std::string list = TrimCopy(
        data_.Query(kFileLocations, request.app_short_name + std::string(kDataBanksSuffix)));
    if (list.empty()) return false;
    const std::string path = data_.Query(list, request.databank);
    const std::string name = request.search_name();
    if (path.empty() || !DatabankFileExists(path)) {
      ReportNotFound(name);
      return false;
    }
    const std::string id = links_.GetLocalID();
    if (local) {
      LocalReports reports(data_, data_variables_path_, name, id + "'s " + name + " search result");
      Scan(path, nullptr, request.keyword, /*standard=*/true, reports);
      return true;
    }
    std::unique_ptr<RandomAccessFile> file = OpenForRemote(path);
    if (file == nullptr) {
      ReportNotFound(name);
      return false;
    }
    RemoteReports reports(links_, links_.CurrentSource(), name, id);
    Scan(path, std::move(file), request.keyword, /*standard=*/true, reports);
    return true;
  }

  const PathFormRequest request = ParsePathForm(message);
  if (!request.has_comma) return false;
  const bool local = IsLocalRequest();
  if (!local && !RemoteNamesFit({request.databank})) return false;
  window_.SetLabel(kLabelCollecting);
  std::string path = request.databank;
  if (!DatabankFileExists(path)) path = data_.Query(kFileLocations, request.databank);
  const std::string& name = request.databank;
  if (path.empty() || !DatabankFileExists(path)) {
    ReportNotFound(name);
    return false;
  }
  if (local) {
    LocalReports reports(data_, data_variables_path_, name, name + " search result");
    Scan(path, nullptr, request.keyword, /*standard=*/false, reports);
    return true;
  }
  std::unique_ptr<RandomAccessFile> file = OpenForRemote(path);
  if (file == nullptr) {
    ReportNotFound(name);
    return false;
  }
  RemoteReports reports(links_, links_.CurrentSource(), name, links_.GetLocalID());
  Scan(path, std::move(file), request.keyword, /*standard=*/false, reports);
  return true;
}

bool Trawlix::RemoteNamesFit(std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) {
    if (part.size() <= kMaxRemoteNamePart) continue;
    links_.LogUse("Refused a request from " + links_.CurrentSource() + ": a name of " +
                  std::to_string(part.size()) + " characters, over " +
                  std::to_string(kMaxRemoteNamePart));
    return false;
  }
  return true;
}

std::unique_ptr<RandomAccessFile> Trawlix::OpenForRemote(const std::string& path) {
  std::vector<std::string> folders;
  const std::string listed = data_.Query(kFileLocations, kRemoteFoldersKey);
  for (size_t start = 0; start <= listed.size();) {
    size_t end = listed.find(';', start);
    if (end == std::string::npos) end = listed.size();
    const std::string folder = TrimCopy(std::string_view(listed).substr(start, end - start));
    if (!folder.empty()) folders.push_back(folder);
    start = end + 1;
  }
  // Opened as the store's readers read (never a torn value of a writer of ours), by the
  // host layer's check of what a remote request may read.
  std::string why;
  std::unique_ptr<RandomAccessFile> file = data_.OpenSettledReader(
      path, [&](const std::string& p) { return env_.OpenShared(p, folders, &why); });
  if (file == nullptr) {
    links_.LogUse("Refused " + path + " to " + links_.CurrentSource() + ": " + why);
  }
  return file;
}

void Trawlix::Scan(const std::string& path, std::unique_ptr<RandomAccessFile> file,
                   std::string_view keyword, bool standard, Reports& reports) {
  reports.Start();
  window_.SetLabel(kLabelScanning);
  // Opened as the store's readers read: never a torn value of a writer of ours.
  if (file == nullptr) file = data_.OpenSettledReader(path);
  FileScanInput input(std::move(file));
  KeywordScanOptions options;
  // A close request (a signal, or the window's close, which only its events can tell)
  // ends a long scan: looked for a few times a second, not at every piece.
  double last_look = env_.MonotonicSeconds();
  options.stop = [&] {
    const double now = env_.MonotonicSeconds();
    if (now - last_look < kCloseLookInterval) return false;
    last_look = now;
    window_.DoEvents();
    return window_.CloseRequested();
  };
  const int matches = ScanForKeyword(
      input, env_.code_page(), keyword,
      [&](std::string_view field) {
        reports.Match(standard ? ValueOfLine(field) : KeyOfLine(field));
      },
      options);
  // A scan cut short by the close is no complete answer: "Yes" is not written, and the
  // requester's wait runs out as it would for a service that went away.
  if (matches >= 0) reports.End();
}

// The same whatever the requester: "ERROR" in the local databank, and the requester's
// lists removed by message.
void Trawlix::ReportNotFound(const std::string& search_name) {
  data_.Set(data_variables_path_, search_name + " searching completed", "ERROR");
  const std::string prefix = links_.GetLocalID() + "'s " + search_name;
  const std::string to = links_.CurrentSource();
  links_.SendMessage(to, "Data: Remove, " + prefix + " search response");
  links_.SendMessage(to, "Data: Remove, " + prefix + " search result");
}

bool Trawlix::IsLocalRequest() {
  const CodePage& cp = env_.code_page();
  return cp.Upper(Trim(links_.GetLocalID())) == cp.Upper(Trim(links_.CurrentSource()));
}

// Names that no Windows file can have (wildcards, quotes, pipes, control characters, or
// nothing at all) name no file here either, rather than whatever the host would find.
bool Trawlix::DatabankFileExists(std::string_view path) {
  if (Trim(path).empty()) return false;
  for (char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || Contains("*?\"<>|", c)) return false;
  }
  return env_.FileExists(path);
}

}  // namespace olm
