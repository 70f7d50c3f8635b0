// Replacing a shared file whole: the new content is built beside it under one fixed name,
// synced to the disk, and renamed over the file in one step. Readers see the old file or
// the new one, complete, never a part; after a crash or a power cut the file is the old
// one or the new one, and at most the file beside it is left over (the next replace
// clears it). Programs that write the file without our lock (the family's Windows
// programs under Wine) lose nothing to the rename where the file can be leased: see
// ReplaceFile.
#pragma once

#include <string>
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

struct ReplaceOptions {
  ReplaceOptions(ReplaceSync s = ReplaceSync::kSync) : sync(s) {}  // NOLINT: a sync alone
  ReplaceSync sync;
  // The length the file had when contents were made from it: what other programs append
  // beyond it meanwhile goes on after contents. -1: nothing is carried over.
  int64_t made_from = -1;
  // Whether what others append must keep its place (an interface file, whose entries
  // may be written in pieces), or may follow the new content in any order (a databank's
  // lines). With order, the file is renamed over only under a write lease: while
  // another program has the file open, the replacement waits up to busy_wait_seconds for
  // it to close, then replaces the file all the same when replace_when_busy (what that
  // program writes afterwards goes to the old file and is carried over once it closes)
  // or fails with EBUSY, leaving the file as it is, for the caller to try again later.
  // Without order, no lease is held while the file has its name (the family's Windows
  // programs under Wine are refused a leased file, where Linux programs wait): the file
  // is renamed over at once, and the writers that still have the old file open are
  // waited for afterwards and what they wrote carried over.
  bool keep_order = false;
  double busy_wait_seconds = 2.0;
  bool replace_when_busy = true;
};

// How long a replacement waits, after the rename, for a program whose open of the old
// file came during the rename to close it again; what it wrote by then is carried over.
inline constexpr double kLateWriterWaitSeconds = 2.0;

// A replacement that was renamed over the file but could not carry over what others had
// appended to the old file: what the caller needs to put the old file back.
struct CarryFailure {
  bool after_rename = false;
  int64_t new_length = 0;   // what the new file held when it took the name
  std::string old_tail;     // the old file beyond made_from, as far as it could be read
  std::string not_carried;  // its part meant for an append to the new file, which failed
};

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
// file waits until this write is done with it. On failure the file is left as it was,
// except when the rename was done and the bytes to be carried over could not be: the call
// then fails and *failure (when given) says what the caller needs to put the old file back.
//
// Writers without our lock (the family's Windows programs under Wine open, seek to the
// end and write a moment later): nothing they append is lost to the rename. With
// options.keep_order the file is renamed over only under a write lease (Env::LeaseFile),
// so only while no other program has it open, and an open that comes meanwhile waits;
// one that came during the rename opens the old file once the lease is let go, and the
// replacement waits for it to close and carries over what it appended. Without, the
// rename comes first and the old file's writers are waited for after it, under a lease
// on the old file, which has no name any more. Where no lease can be had (another
// owner's file, a file system without leases) the file is renamed over as before, and
// what was appended to it up to the moment after the rename is carried over.
Status ReplaceFile(Env& env, std::string_view path, std::string_view contents, FileWriteLock& lock,
                   const ReplaceOptions& options = {}, CarryFailure* failure = nullptr);

}  // namespace olm
