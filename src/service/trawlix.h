// The running service: one polling pass per timer tick (take a message, answer "!" and
// "?", hand the rest to the search), the interval law, and the search itself with its
// reports to a local or a remote requester.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "databank/data.h"
#include "platform/env.h"
#include "service/service_links.h"

namespace olm {

class Trawlix {
 public:
  Trawlix(Env& env, Data& data, ServiceLinks& links)
      : env_(env), data_(data), links_(links), window_(env.window()) {}

  // The data-variables databank that local reports go to (read once at start-up).
  void set_data_variables_path(std::string path) { data_variables_path_ = std::move(path); }
  const std::string& data_variables_path() const { return data_variables_path_; }

  // One polling pass. A pass woken by a change of the interface file rather than by the
  // timer leaves the interval alone when it finds nothing. Returns whether a message was
  // taken.
  bool Pass(bool timer_tick = true);

  // A request whose command word is neither "!" nor "?": true when it ran to its end,
  // false when it ended early.
  bool HandleSearchRequest(std::string_view message, std::string_view command_word);

 private:
  class Reports;
  class LocalReports;
  class RemoteReports;

  // Whether a file of the name exists; a text that cannot name a file names none.
  bool DatabankFileExists(std::string_view path);
  bool IsLocalRequest();
  void ReportNotFound(const std::string& search_name);
  // A request from another computer may give names no longer than this computer will
  // write; false (and a log line) for one that gives longer.
  bool RemoteNamesFit(std::initializer_list<std::string_view> parts);
  // The databank at path opened for another computer: only what the family shares
  // (Env::OpenShared). nullptr, and the File log says why, when it is refused.
  std::unique_ptr<RandomAccessFile> OpenForRemote(const std::string& path);
  // Scans the databank at path; file, when given, is that databank already opened.
  void Scan(const std::string& path, std::unique_ptr<RandomAccessFile> file,
            std::string_view keyword, bool standard, Reports& reports);

  Env& env_;
  Data& data_;
  ServiceLinks& links_;
  Window& window_;
  std::string data_variables_path_;
};

}  // namespace olm
