// The companions of an interface file where taken entries wait until they are done: the
// entries, as they stood in the interface file ("<file>.~entries"), and their state
// ("<file>.~taken", whose OS lock the live taker holds): "OLM taken entries", then the
// interface file's device and inode when the entries were moved out of it, the entries'
// length, the cursor (where the first entry not yet done begins) and whether the move
// was finished ("Y" or "N"), as fixed-width decimals so that the cursor and the mark are
// rewritten in place. The state is a file of its own: a small write into a big file
// costs the kernel in proportion to the file's cached pages. Only this project's takers
// know them; peers see the interface file alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace olm {

struct TakenHeader {
  uint64_t device = 0, inode = 0;
  int64_t length = 0, cursor = 0;
  bool moved = false;
};

inline constexpr std::string_view kTakenMagic = "OLM taken entries\r\n";
inline constexpr size_t kTakenCursorAt = kTakenMagic.size() + 3 * 21;
inline constexpr size_t kTakenMovedAt = kTakenCursorAt + 21;
inline constexpr size_t kTakenHeaderSize = kTakenMovedAt + 3;

std::string TakenHeaderText(uint64_t device, uint64_t inode, int64_t length, int64_t cursor,
                            bool moved);
// False when the bytes do not begin with a whole header.
bool ParseTakenHeader(std::string_view bytes, TakenHeader* header);
// Rewrites the cursor, or the mark that the move was finished, in place.
Status WriteTakenCursor(RandomAccessFile& companion, int64_t cursor);
void MarkMoved(RandomAccessFile& companion);

}  // namespace olm
