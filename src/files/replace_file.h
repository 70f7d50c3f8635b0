// Replacing a shared file whole: the new content is built beside it under one fixed name,
// synced to the disk, and renamed over the file in one step. Readers see the old file or
// the new one, complete, never a part; after a crash or a power cut the file is the old
// one or the new one, and at most the file beside it is left over (the next replace
// clears it).
#pragma once

#include <string_view>

#include "files/file_write_lock.h"
#include "platform/status.h"

namespace olm {

// The suffix of the file built beside: path + ".~new".
inline constexpr std::string_view kReplacementSuffix = ".~new";

// Whether the new content is forced to the disk before the rename. Without, a process
// killed at any moment still leaves the old file or the new one; only a power cut may
// find the name on a file whose content never reached the disk.
enum class ReplaceSync { kSync, kNoSync };

// What a replacement keeps of the file it replaces: its permission bits, its owner and
// group as far as this process may set them, and a symbolic link at path (the file the
// link leads to is replaced, as git's lock files do). What it cannot keep: other names of
// the file (hard links), which go on naming the old content. A file this process may not
// write is not replaced, as an append to it would fail.
//
// Replaces the file at path by contents. The caller holds lock on path; only a holder of
// that lock builds a replacement, so a file found under the fixed name beside it is the
// litter of a writer that died and goes first. The new file is locked before it takes
// the name, and lock keeps that lock too, so a writer of ours that comes for the new
// file waits until this write is done with it. On failure the file is left as it was.
Status ReplaceFile(Env& env, std::string_view path, std::string_view contents, FileWriteLock& lock,
                   ReplaceSync sync = ReplaceSync::kSync);

}  // namespace olm
