// The rollback journal of the store: how an append or a write in place stays all or
// nothing when the writer is killed or a write fails under it.
//
// Writing safely. A write that changes a databank where it stands first notes, in a
// small journal beside it (the databank's name followed by ".~journal"), the databank's
// length and the bytes it is about to overwrite; then it writes; then it removes the
// journal. A rewrite needs no journal: it builds the new content in a file of its own and
// renames it over the databank in one step.
// - A write that fails or comes up short is undone at once: an append is cut back to the
//   old length, a write in place puts the old bytes back. The write is then lost, as the
//   store loses any write it cannot make, and the journal goes.
// - A writer that dies leaves its journal. Every writer and reader of this project that
//   finds a journal takes the databank's OS lock, which the writer held for as long as
//   the journal stood, so holding it means the writer is gone; it then puts the noted
//   bytes back, cuts the databank to the noted length and removes the journal. A journal
//   that is itself incomplete (its writer died writing it) or that belongs to another
//   file (the databank was replaced since) is only removed.
// - Removing the journal is the moment of commit: a writer killed after its last byte
//   but before the removal is rolled back, to the state before its write.
// Other programs of the family do not know the journal and never see it; the databank's
// format is unchanged. The journal guards against a writer's death and failed or short
// writes, not against the loss of power: nothing is forced to the disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace olm {

std::string JournalPath(std::string_view databank_path);

// Appends data to the databank, journalled. On failure the databank is as it was.
Status AppendJournaled(Env& env, const std::string& path, std::string_view data);

// Writes new_bytes over old_bytes (the same length) at offset, journalled. On failure the
// databank is as it was.
Status OverwriteJournaled(Env& env, const std::string& path, int64_t offset,
                          std::string_view old_bytes, std::string_view new_bytes);

// Rolls back the write that a journal beside the databank notes, and removes the
// journal. The caller holds the databank's OS lock. True when a journal was found. A
// journal that no writer of ours made (a symbolic link, not a regular file, or another
// user's) is not trusted: nothing is rolled back or removed, and *refused (when given)
// says why.
bool RollBackJournal(Env& env, const std::string& path, std::string* refused = nullptr);

// A reader's first step: when a journal stands beside the databank, waits for the
// databank's OS lock (its writer holds it while the journal stands) and then rolls back
// whatever a writer that died left half done. Costs a few stats, no read, when there is
// no journal. True when a journal was found; *refused as for RollBackJournal.
bool SettleJournal(Env& env, const std::string& path, std::string* refused = nullptr);

}  // namespace olm
