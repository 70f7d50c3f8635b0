// Build beside (with the old file's access), sync, rename over.
#include "files/replace_file.h"

#include <string>

namespace olm {

Status ReplaceFile(Env& env, std::string_view path, std::string_view contents, FileWriteLock& lock,
                   ReplaceSync sync) {
  // A symbolic link stays a link: the file it leads to is the one replaced.
  const std::string target = env.FollowLinks(path);
  std::string temp = target;
  temp.append(kReplacementSuffix);
  // The litter of a writer that died; if it stays, WriteNewFile below says so.
  env.DeleteFile(temp).IgnoreError();
  if (Status s = env.WriteNewFile(temp, contents, /*access_of=*/target); !s.ok()) return s;
  // Synced before the rename, as a database syncs a new file before it points to it:
  // otherwise a power cut after the rename could leave the name on an empty file.
  Status s = sync == ReplaceSync::kSync ? env.SyncFile(temp) : Status::OK();
  if (s.ok()) {
    lock.AlsoHold(env.LockFile(temp, /*create=*/false));
    s = env.RenameFile(temp, target);
  }
  // The file stays as it was; a replacement left beside it is cleared by the next one.
  if (!s.ok()) env.DeleteFile(temp).IgnoreError();
  return s;
}

}  // namespace olm
