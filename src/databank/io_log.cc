// The databank I/O log ("Database_IO.log" in the application folder) and the databank
// flags kept under internal keys: creating and deleting databanks.
#include "databank/data.h"
#include "databank/write_lock.h"
#include "files/log_line.h"
#include "text/text.h"

namespace olm {

namespace {
constexpr std::string_view kLogName = "\\Database_IO.log";
}

void Data::WriteIOLog(std::string_view message) {
  AppendLogLine(env_, env_.ApplicationFolder() + std::string(kLogName), message);
}

void Data::RotateIOLog(bool keep_previous) {
  StartLogFile(env_, env_.ApplicationFolder() + std::string(kLogName), keep_previous);
  data_log_on_ = true;
}

void Data::CreateDatabank(std::string_view databank) {
  WriteRecord record(*this, databank);
  const std::string path = Resolve(databank);
  if (path.empty() || path.back() == '\\') {
    NoteWrite(Status::Error("CreateDatabank " + std::string(databank), "the path names no file"));
    return;
  }
  if (!env_.FileExists(path)) {
    const LocalTime now = env_.Now();
    // Created exclusively: when another writer makes the file first, it is completed
    // below like any existing databank (and when the creation fails, the writes below
    // try again and record their failure).
    if (env_.WriteNewFile(path, "INTERNAL FLAG = EXISTS!\r\nTDS = " + TimeText(now) + " " +
                                    DateText(now) + "\r\n")) {
      return;
    }
  }
  if (Query(databank, "TDS").empty()) {
    if (auto info = env_.Stat(path)) {
      const LocalTime changed = env_.ToLocalTime(info->mtime_seconds);
      Set(databank, "TDS", TimeText(changed) + " " + DateText(changed));
    }
  }
  if (Query(databank, "INTERNAL FLAG") != "EXISTS!") Set(databank, "INTERNAL FLAG", "EXISTS!");
}

void Data::DeleteDatabank(std::string_view databank) {
  WriteRecord record(*this, databank);
  const std::string path = Resolve(databank);
  if (!env_.FileExists(path)) return;
  if (code_page_.Upper(Trim(Query(databank, "Unreal delete"))) == "YES") {
    Set(databank, "INTERNAL FLAG", "DELETED!");
    return;
  }
  // Under the write lock, so a writer of ours never rewrites a databank back into being
  // half-way through its deletion.
  WriteLock lock(*this, databank, path, /*create=*/false);
  // A deletion that cannot be made is lost like the store's other failed writes; the
  // caller can learn of it from last_write_status().
  NoteWrite(env_.DeleteFile(path));
}

}  // namespace olm
