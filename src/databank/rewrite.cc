// Rewriting a whole databank at once, for repairs that look at every line: read under
// the write lock, transformed by the caller, and put in place by the same crash-safe
// replacement as every other rewrite of the store.
#include "databank/data.h"
#include "databank/write_lock.h"
#include "files/replace_file.h"

namespace olm {

bool Data::RewriteDatabank(std::string_view databank,
                           const std::function<std::string(std::string_view)>& rewrite) {
  const std::string path = Resolve(databank);
  if (path.empty() || !env_.FileExists(path)) return false;
  WriteLock lock(*this, databank, path, /*create=*/false);
  std::string contents;
  if (!lock.Held().ok() || !env_.ReadFile(path, &contents)) return false;
  const std::string next = rewrite(contents);
  // Nothing to change: the file, and every cache of it, stays.
  // Lines another program appends meanwhile are kept after the rewritten ones.
  ReplaceOptions options;
  options.made_from = static_cast<int64_t>(contents.size());
  const bool done =
      next == contents || ReplaceFile(env_, path, next, lock.file_lock(), options).ok();
  lock.Release();
  if (data_log_on_) {
    WriteIOLog("Database " + std::string(databank) + " Rewrite [" +
               std::to_string(contents.size()) + " bytes] ==>> [" + std::to_string(next.size()) +
               " bytes]" + (done ? "" : " FAILED"));
  }
  return done;
}

}  // namespace olm
