// Appending an entry to an interface file whole or not at all, beside the family's
// programs that append without our lock.
//
// The writer holds the file's OS lock for the whole append. A write that fails or comes
// up short is cut back at once to the length the file had. A writer that dies in the
// middle of its write (the kernel may stop a write between two pages of the file) leaves
// a journal beside the file ("<file>.~append": the file's identity, its old length and
// the entry's bytes), written before the write and removed after it; the next taker or
// reader of ours (and the next writer that needs a journal) finds it under the lock and
// takes out the part of the entry that landed, keeping whatever was appended after it
// (so an entry appended after a torn one is its own message again). Writers do not look
// for it: the common append stays at open, lock, write and close. An entry that landed whole
// before its writer died stays: it is a whole message. A write that cannot be torn (it
// lies within one page of the file) needs no journal, which keeps the common small
// append at one write.
#pragma once

#include <string>
#include <string_view>

#include "platform/env.h"

namespace olm {

std::string EntryJournalPath(std::string_view interface_path);

// Appends entry through file (which holds path's OS lock). On failure the file is as it
// was.
Status AppendEntryWhole(Env& env, const std::string& path, LockedAppendFile& file,
                        std::string_view entry);

// Takes out the part of an entry that a dead writer left, as its journal notes, and
// removes the journal. The caller holds path's OS lock. True when a journal was found.
bool RollBackEntry(Env& env, const std::string& path);

// A reader's first step: when a journal stands beside the file, waits for the file's OS
// lock (its writer holds it while the journal stands) and rolls back what a dead writer
// left. One stat when there is none.
void SettleEntries(Env& env, const std::string& path);

}  // namespace olm
