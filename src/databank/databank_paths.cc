// Databank names and paths: starting databank access (the temporary and run folders),
// resolving a name to a path through the one-name memo, and splitting a line into its
// key and value.
#include "databank/data.h"
#include "databank/journal.h"
#include "family/family_names.h"
#include "text/text.h"

namespace olm {

// Without an "=" there is no key, so "abc" has the empty key. The tests show that only spaces are
// trimmed: a tab before the "=" stays in the key.
std::string KeyOfLine(std::string_view line) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return {};
  return TrimCopy(line.substr(0, eq));
}

// A line without "=" is all value, so "  spaced  " gives "spaced"; "k=" gives the empty value.
std::string ValueOfLine(std::string_view line) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return TrimCopy(line);
  return TrimCopy(line.substr(eq + 1));
}

Data::Data(Env& env) : env_(env), code_page_(env.code_page()) {}

void Data::InitDatabankAccess() {
  // Set before the Query below, which resolves a path: Resolve starts access only while this flag
  // is off, so the call cannot recurse.
  data_initialising_ = true;
  data_temp_dir_ = Query(kFileLocations, kTemporaryPathKey);
  if (data_temp_dir_.empty()) {
    data_temp_dir_ = TemporaryFolderFromEnvironment(env_);
    // The folder found is written back, so a later Query of File Locations finds it there.
    Set(kFileLocations, kTemporaryPathKey, data_temp_dir_);
  }
  data_run_path_ = env_.ApplicationFolder();
  if (data_log_on_) {
    WriteIOLog("Innitialized databank access with tempdir [" + data_temp_dir_ + "], runpath [" +
               data_run_path_ + "]");
    WriteIOLog("   ");
  }
  data_initialising_ = false;
}

std::string Data::Resolve(std::string_view name) {
  // The one-name memo: a name asked for twice in a row is resolved once, unless the cache switch
  // is on.
  if (!cache_switch_ && name == last_databank_name_) return last_databank_path_;
  if (data_temp_dir_.empty() && !data_initialising_) InitDatabankAccess();
  std::string path;
  // A name holding ":" is already a path. Any other name goes under the run folder, joined by one
  // backslash even when it begins with one: "\STATUS" gives "C:\OLM\olm\\STATUS".
  if (!data_run_path_.empty() && !Contains(name, ':')) {
    path.reserve(data_run_path_.size() + 1 + name.size());
    path.append(data_run_path_).append("\\").append(name);
  } else {
    path = name;
  }
  // Only while the run folder is unknown can a path still begin with "\": it then lies
  // under the temporary folder.
  if (!path.empty() && path[0] == '\\') path.insert(0, data_temp_dir_);
  last_databank_name_ = name;
  last_databank_path_ = path;
  return path;
}

std::unique_ptr<RandomAccessFile> Data::OpenSettledReader(std::string_view path,
                                                          const Opener& open) {
  const std::string p(path);
  std::string refused;
  SettleJournal(env_, p, &refused);
  LogRefusedJournal(p, refused);
  return open ? open(p) : env_.OpenRandomAccess(p);
}

bool Data::ReadDatabank(const std::string& path, std::string* contents, FileStamp* stamp,
                        const FileStamp& seen) {
  const bool known_settled = seen.valid() && seen == settled_stamp_ && path == settled_path_;
  std::string refused;
  const bool had_journal = !known_settled && SettleJournal(env_, path, &refused);
  LogRefusedJournal(path, refused);
  FileStamp read_at;
  const bool read = env_.ReadFileStamped(path, contents, &read_at).ok();
  // Noted as settled only when no journal was found and the read saw the file at the very stamp
  // the caller saw, so no write slipped in between.
  if (read && !had_journal && seen.valid() && read_at == seen) {
    settled_path_ = path;
    settled_stamp_ = read_at;
  }
  // A failed read gives an invalid stamp, under which no cache can file anything.
  if (stamp != nullptr) *stamp = read ? read_at : FileStamp{};
  return read;
}

void Data::LogRefusedJournal(std::string_view path, const std::string& refused) {
  if (refused.empty() || !data_log_on_) return;
  WriteIOLog("Database " + std::string(path) +
             " journal not trusted, nothing rolled back: " + refused);
}

FileStamp Data::StampNow(std::string_view path) {
  auto info = env_.Stat(path);
  // A missing file or a folder gives an invalid stamp, which StampMatches never accepts.
  if (!info || info->is_folder) return FileStamp{};
  return info->stamp;
}

}  // namespace olm
