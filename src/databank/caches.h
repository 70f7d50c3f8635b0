// The store's five cache families: fixed tables of four slots each, filled round-robin
// over slots 1, 2, 0 (slot 3 is looked at but never filled, as the family's other
// programs do), valid only while the file's stamp is unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/env.h"

namespace olm {

struct LineEntry {
  std::string Key;
  std::string Value;
  friend bool operator==(const LineEntry&, const LineEntry&) = default;
};

// A stored stamp matches only a stamp taken now of an existing file.
inline bool StampMatches(const FileStamp& stored, const FileStamp& now) {
  return now.valid() && stored == now;
}

template <typename Slot>
class CacheFamily {
 public:
  static constexpr int kSlots = 4;

  // The first slot, from 0 to 3, that pred accepts; nullptr if none.
  template <typename Pred>
  const Slot* Find(Pred pred) const {
    for (const Slot& slot : slots_) {
      if (pred(slot)) return &slot;
    }
    return nullptr;
  }

  // Advances the replacement index and hands out that slot, emptied.
  Slot& Store() {
    next_ = (next_ + 1) % 3;
    slots_[next_] = Slot{};
    return slots_[next_];
  }

  void Clear() {
    slots_.fill(Slot{});
    next_ = 0;
  }

  template <typename Pred>
  void EmptyWhere(Pred pred) {
    for (Slot& slot : slots_) {
      if (pred(slot)) slot = Slot{};
    }
  }

  const std::array<Slot, kSlots>& slots() const { return slots_; }
  int replacement_index() const { return next_; }

 private:
  std::array<Slot, kSlots> slots_{};
  int next_ = 0;
};

// The read and write caches: resolved path, stamp, key and value, all trimmed.
struct ValueSlot {
  std::string path;
  FileStamp stamp;
  std::string key;
  std::string value;
};

struct LineSlot {
  std::string databank;
  FileStamp stamp;
  int32_t line = 0;
  LineEntry entry;
};

struct SerialCountSlot {
  std::string databank;
  FileStamp stamp;
  std::string base_key;
  int32_t number = 0;
  // No key above number is a serial of the list: once serial number is written, the
  // next one is free too.
  bool ends_list = false;
};

struct LineCountSlot {
  std::string databank;
  FileStamp stamp;
  int32_t count = 0;
};

struct DatabankCaches {
  CacheFamily<ValueSlot> read;
  CacheFamily<ValueSlot> write;
  CacheFamily<LineSlot> line;
  CacheFamily<SerialCountSlot> serial_count;
  CacheFamily<LineCountSlot> line_count;
};

}  // namespace olm
