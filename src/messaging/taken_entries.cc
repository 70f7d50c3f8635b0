// The owner's take: entries handed out at least once, and never twice to live takers.
//
// Where a taken message waits. A take moves every entry the interface file holds, in one
// step, into its companion "<file>.~taken" (taken_format.h), and empties the interface
// file by the replacement of a take (interface_entries.cc), so draining N entries copies
// each once; entries that peers append meanwhile stay in the interface file, after the
// moved ones, and are moved by the take after the companion is done. Messages are handed
// out from the companion in order; its cursor says where the first one not yet done
// begins, and is moved past a message when its taker is done with it: at the taker's
// next take from that file, or its clean end (FinishTaken). The companion goes when its
// last message is done.
//
// How a dead taker is told from a live one. A taker holds the OS lock of the companion
// for as long as it has a message of it in hand. A take that finds a companion and gets
// its lock knows its last taker is gone: the message at the cursor was never done and is
// handed out again. A take that cannot get the lock leaves the companion to its live
// taker and hands out nothing.
#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "messaging/file.h"
#include "messaging/taken_format.h"
#include "text/text.h"

namespace olm {

namespace {

constexpr std::string_view kInterfaceLog = "TLP_use.log";
constexpr size_t kChunk = 64 * 1024;

std::string Fixed(uint64_t value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%020" PRIu64, value);
  return buf;
}

}  // namespace

std::string TakenHeaderText(uint64_t device, uint64_t inode, int64_t length, int64_t cursor,
                            bool moved) {
  std::string text(kTakenMagic);
  text.append(Fixed(device))
      .append(" ")
      .append(Fixed(inode))
      .append(" ")
      .append(Fixed(static_cast<uint64_t>(length)))
      .append(" ")
      .append(Fixed(static_cast<uint64_t>(cursor)))
      .append(" ")
      .append(moved ? "Y" : "N")
      .append("\r\n");
  return text;
}

bool ParseTakenHeader(std::string_view bytes, TakenHeader* header) {
  if (bytes.size() < kTakenHeaderSize || !bytes.starts_with(kTakenMagic) ||
      bytes.substr(kTakenHeaderSize - 2, 2) != "\r\n") {
    return false;
  }
  const std::string line(
      bytes.substr(kTakenMagic.size(), kTakenHeaderSize - 2 - kTakenMagic.size()));
  unsigned long long device, inode, length, cursor;
  char moved;
  if (std::sscanf(line.c_str(), "%20llu %20llu %20llu %20llu %c", &device, &inode, &length, &cursor,
                  &moved) != 5 ||
      cursor > length || length > static_cast<unsigned long long>(INT64_MAX) ||
      (moved != 'Y' && moved != 'N')) {
    return false;
  }
  *header = TakenHeader{device, inode, static_cast<int64_t>(length), static_cast<int64_t>(cursor),
                        moved == 'Y'};
  return true;
}

Status WriteTakenCursor(RandomAccessFile& companion, int64_t cursor) {
  return companion.Write(kTakenCursorAt, Fixed(static_cast<uint64_t>(cursor)));
}

void MarkMoved(RandomAccessFile& companion) {
  // Best effort: without the mark a later taker looks at the interface file instead.
  companion.Write(kTakenMovedAt, "Y").IgnoreError();
}

std::string File::TakenPath(std::string_view resolved_path) {
  return std::string(resolved_path) + ".~taken";
}

std::string File::TakenEntriesPath(std::string_view resolved_path) {
  return std::string(resolved_path) + ".~entries";
}

File::InHand* File::FindInHand(const std::string& resolved) {
  for (InHand& held : in_hand_) {
    if (held.resolved == resolved) return &held;
  }
  return nullptr;
}

void File::DropInHand(std::string resolved) {
  std::erase_if(in_hand_, [&](const InHand& held) { return held.resolved == resolved; });
}

bool File::Finish(InHand& held) {
  if (!held.companion) return false;
  if (held.next >= held.length) {
    // The last message is done: the companion goes (we hold its lock). One that cannot
    // go is noted as done, or its last message would come again.
    if (env_.DeleteFile(TakenPath(held.resolved)).ok()) {
      // Entries without their state are litter: the next move removes them if this
      // cannot.
      env_.DeleteFile(TakenEntriesPath(held.resolved)).IgnoreError();
      return true;
    }
  }
  if (Status s = WriteTakenCursor(*held.companion, held.next); !s.ok()) {
    if (file_log_on_) {
      WriteLog(kInterfaceLog, "Could not note a message as done in " + TakenPath(held.resolved) +
                                  ": " + s.ToString() + "; it comes again");
    }
    return false;
  }
  return true;
}

void File::HandOut(InHand& held, int number, Taken* taken) {
  while (held.next < held.length) {
    const int64_t start = held.next;
    // The entry at start, from what was read ahead; read anew (more when it is longer)
    // when that does not hold all of it.
    TopEntry top;
    size_t want = kChunk;
    for (;;) {
      const int64_t have_end = held.chunk_at + static_cast<int64_t>(held.chunk.size());
      if (start >= held.chunk_at && start < have_end) {
        top = ScanTopEntry(
            std::string_view(held.chunk).substr(static_cast<size_t>(start - held.chunk_at)));
        if (top.has_rest || have_end >= held.length) break;
        want = std::max(want, 2 * static_cast<size_t>(have_end - start));
      }
      const size_t size =
          static_cast<size_t>(std::min<int64_t>(held.length - start, static_cast<int64_t>(want)));
      held.chunk_at = start;
      if (!held.entries || !held.entries->Read(start, size, &held.chunk).ok() ||
          held.chunk.size() != size) {
        held.chunk.clear();
        taken->why = "cannot read " + TakenPath(held.resolved);
        DropInHand(held.resolved);  // the lock goes: the next take tries again
        return;
      }
    }
    held.next = top.has_rest ? start + static_cast<int64_t>(top.rest) : held.length;
    taken->found = true;
    taken->removed = true;
    taken->text = std::move(top.text);
    if (file_log_on_) {
      WriteLog(kInterfaceLog, "Read (" + held.resolved + ", " + std::to_string(number) + "): [" +
                                  taken->text + "]");
    }
    return;
  }
  // Every message is done and the companion is gone.
  DropInHand(held.resolved);
}

File::Opened File::OpenTaken(const std::string& resolved, InHand* held, std::string* why) {
  const std::string companion = TakenPath(resolved);
  if (!env_.Stat(companion)) return Opened::kNone;
  bool busy = false;
  auto lock = env_.TryLockFile(companion, &busy);
  if (!lock) return busy ? Opened::kBusy : Opened::kNone;
  auto file = env_.OpenRandomAccess(companion);
  auto info = env_.Stat(companion);
  if (!file || !info) {
    *why = "cannot open " + companion;
    return Opened::kFailed;
  }
  std::string head;
  TakenHeader header;
  auto entries_info = env_.Stat(TakenEntriesPath(resolved));
  bool useful = file->Read(0, kTakenHeaderSize, &head).ok() && ParseTakenHeader(head, &header) &&
                entries_info && entries_info->length == header.length;
  if (useful && !header.moved) {
    // Its taker died around the move: the entries left the interface file only if that
    // was replaced (it is another file now).
    auto now = env_.Stat(resolved);
    const bool replaced =
        !now || now->stamp.device != header.device || now->stamp.inode != header.inode;
    if (replaced) {
      MarkMoved(*file);
    } else {
      useful = false;
    }
  }
  if (!useful || header.cursor >= header.length) {
    // Made only in part, its entries still in the interface file, or all done: it goes.
    if (Status s = env_.DeleteFile(companion); !s.ok()) {
      *why = s.ToString();
      return Opened::kFailed;
    }
    env_.DeleteFile(TakenEntriesPath(resolved)).IgnoreError();
    return Opened::kNone;
  }
  held->resolved = resolved;
  held->lock = std::move(lock);
  held->companion = std::move(file);
  held->entries = env_.OpenRandomAccess(TakenEntriesPath(resolved));
  if (!held->entries) {
    *why = "cannot open " + TakenEntriesPath(resolved);
    return Opened::kFailed;
  }
  held->length = header.length;
  held->next = header.cursor;
  held->chunk.clear();
  held->chunk_at = 0;
  return Opened::kOpened;
}

File::Taken File::TakeTopEntry(std::string_view path) {
  Taken taken;
  if (Trim(path).empty()) return taken;
  const std::string resolved = ResolveInterfacePath(path);
  FileNumbers::Handle handle = env_.file_numbers().Take();
  const int number = handle.number();
  // The message in hand is done; the next comes from the same entries while they last.
  if (InHand* held = FindInHand(resolved)) {
    if (!Finish(*held)) {
      DropInHand(resolved);
      taken.why = "cannot note the message in hand as done";
      return taken;
    }
    HandOut(*held, number, &taken);
    if (taken.found || !taken.why.empty()) return taken;
  }
  bool moved = false;
  for (int round = 0; round < 3; ++round) {
    InHand held;
    switch (OpenTaken(resolved, &held, &taken.why)) {
      case Opened::kBusy:
        taken.why = "another taker has its messages in hand";
        return taken;
      case Opened::kFailed:
        return taken;
      case Opened::kOpened:
        in_hand_.push_back(std::move(held));
        HandOut(in_hand_.back(), number, &taken);
        if (taken.found || !taken.why.empty()) return taken;
        continue;
      case Opened::kNone:
        break;
    }
    bool held_back = false;
    double settle = 0;
    bool got = !moved && MoveEntries(resolved, &held, &held_back, &settle, &taken.why);
    // A last entry still being written in pieces: looked at again, without the lock,
    // once the file has been quiet (the rule bounds the wait).
    while (!got && settle > 0) {
      env_.Sleep(settle);
      settle = 0;
      held_back = false;
      got = MoveEntries(resolved, &held, &held_back, &settle, &taken.why);
    }
    if (!got) {
      // A lone entry without text stays for now; the receiver sees an empty message.
      taken.found = held_back;
      return taken;
    }
    moved = true;
    in_hand_.push_back(std::move(held));
    HandOut(in_hand_.back(), number, &taken);
    if (taken.found || !taken.why.empty()) return taken;
  }
  return taken;
}

void File::FinishTaken(std::string_view path) {
  const std::string resolved = ResolveInterfacePath(path);
  if (InHand* held = FindInHand(resolved)) Finish(*held);
  DropInHand(resolved);
}

void File::FinishAllTaken() {
  for (InHand& held : in_hand_) Finish(held);
  in_hand_.clear();
}

void File::PutBackTaken(std::string_view path) {
  // The lock goes with the cursor where it was: the next take hands the message out again.
  DropInHand(ResolveInterfacePath(path));
}

}  // namespace olm
