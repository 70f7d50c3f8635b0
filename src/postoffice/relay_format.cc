// Topics, framing and the two records of the broker relay.
#include "postoffice/relay_format.h"

#include <cstdio>
#include <random>

#include "postoffice/broker_relay.h"

namespace olm {
namespace {

// Twelve bytes with its space; FramePayload puts it, then the 32-digit identity and CR LF, before
// the entry.
constexpr std::string_view kFrame = "OLM-MESSAGE ";
constexpr std::string_view kReceipt = "OLM-RECEIPT ";

// Folds each byte, taken as unsigned, into a 64-bit value and prints it as exactly 16 zero-padded
// lower-case hex digits, so PendingRecord can compare it at a fixed place in its file.
std::string Hash64(std::string_view s) {  // FNV-1a: tells one entry from another
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// Only lower-case digits pass, matching what NewMessageId prints; an identity in upper case is
// refused.
bool IsHexId(std::string_view s) {
  if (s.size() != 32) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

// The set is built with length 4 so that it holds the NUL; made from a plain C string it would
// stop before it. "/" separates MQTT topic levels and "+" and "#" are its wildcards, so an ID
// holding them would address other topics.
bool AddressableId(std::string_view id) {
  return !id.empty() && id.find_first_of(std::string_view("/+#\0", 4)) == std::string_view::npos;
}

bool AddressableIdForBroker(std::string_view id) {
  return AddressableId(id);
}

std::string TopicTo(std::string_view to, std::string_view from) {
  std::string t = "olm/";
  t.append(to).append("/from/").append(from);
  return t;
}

std::string TopicForReceiver(std::string_view local) {
  return TopicTo(local, "+");
}

// Splits at the first "/from/"; since neither side may hold "/", "olm/B/from/A/x" fails on its
// sender "A/x" and "olm/B/from/" on its empty one.
bool ParseTopic(std::string_view topic, std::string* to, std::string* from) {
  if (topic.substr(0, 4) != "olm/") return false;
  topic.remove_prefix(4);
  size_t mid = topic.find("/from/");
  if (mid == std::string_view::npos) return false;
  std::string_view t = topic.substr(0, mid), f = topic.substr(mid + 6);
  if (!AddressableId(t) || !AddressableId(f)) return false;
  to->assign(t);
  from->assign(f);
  return true;
}

// Each of four draws fills 8 hex digits; snprintf's NUL after each is overwritten by the next
// draw, and the last lands in the 33rd byte, outside the 32 returned.
std::string NewMessageId() {
  std::random_device rd;  // the kernel's randomness: identities must not repeat across runs
  char buf[33];
  for (int i = 0; i < 4; ++i) std::snprintf(buf + 8 * i, 9, "%08x", rd());
  return std::string(buf, 32);
}

bool IsMessageId(std::string_view text) {
  return IsHexId(text);
}

std::string ReceiptPayload(std::string_view id) {
  return std::string(kReceipt) + std::string(id);
}

bool IsReceipt(std::string_view payload) {
  return payload.substr(0, kReceipt.size()) == kReceipt;
}

// Stricter than IsReceipt: everything after the prefix must be exactly one identity, so a trailing
// CR LF or a short ID fails.
bool ParseReceipt(std::string_view payload, std::string* id) {
  if (!IsReceipt(payload) || !IsHexId(payload.substr(kReceipt.size()))) return false;
  id->assign(payload.substr(kReceipt.size()));
  return true;
}

std::string FramePayload(std::string_view id, std::string_view entry) {
  std::string p;
  p.reserve(kFrame.size() + id.size() + 2 + entry.size());
  p.append(kFrame).append(id).append("\r\n").append(entry);
  return p;
}

// The first line after the prefix must be a whole identity; the entry is all the rest, line ends
// included, and may be empty. "OLM-MESSAGE 123" fails on its short ID.
bool UnframePayload(std::string_view payload, std::string* id, std::string* entry) {
  if (payload.substr(0, kFrame.size()) != kFrame) return false;
  payload.remove_prefix(kFrame.size());
  size_t eol = payload.find("\r\n");
  if (eol == std::string_view::npos || !IsHexId(payload.substr(0, eol))) return false;
  id->assign(payload.substr(0, eol));
  entry->assign(payload.substr(eol + 2));
  return true;
}

bool WriteWhole(Env& env, const std::string& path, std::string_view contents) {
  std::string fresh = path + ".new";
  env.DeleteFile(fresh).IgnoreError();  // left by a crash; if it stays, the write fails
  if (!env.WriteNewFile(fresh, contents)) return false;
  return static_cast<bool>(env.RenameFile(fresh, path));
}

SeenRecord::SeenRecord(Env& env, std::string path, size_t keep)
    : env_(env), path_(std::move(path)), keep_(keep) {}

// Lines may end in LF or CR LF. lines_ counts every valid line, repeats too, as it tracks the
// file's length for Add's rewrite; order_ keeps each ID's first place, and only the newest keep
// stay.
void SeenRecord::Load() {
  std::string text;
  if (!env_.ReadFile(path_, &text)) return;
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t eol = rest.find('\n');
    std::string_view line = rest.substr(0, eol);
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!IsHexId(line)) continue;  // a line cut short by a crash
    ++lines_;
    std::string id(line);
    if (ids_.insert(id).second) order_.push_back(std::move(id));
  }
  while (order_.size() > keep_) {
    ids_.erase(order_.front());
    order_.pop_front();
  }
}

// A repeat writes nothing. With keep 4 and nine new IDs, the eighth makes lines_ 8, so the file is
// rewritten with the four kept (IDs 4 to 7) and lines_ drops to 4; the ninth is appended. When the
// rewrite fails the ID is still appended.
void SeenRecord::Add(const std::string& id) {
  if (!ids_.insert(id).second) return;
  order_.push_back(id);
  while (order_.size() > keep_) {
    ids_.erase(order_.front());
    order_.pop_front();
  }
  if (++lines_ >= 2 * keep_) {
    std::string all;
    all.reserve(order_.size() * 34);
    for (const std::string& kept : order_) all.append(kept).append("\r\n");
    if (WriteWhole(env_, path_, all)) {
      lines_ = order_.size();
      return;
    }
  }
  std::string line = id + "\r\n";
  // An ID not recorded only lets a copy of its message through after a restart: a
  // message comes at least once, never not at all.
  env_.AppendFile(path_, line).IgnoreError();
}

// The record is the 32-digit ID, CR LF, the 16-digit hash, CR LF: the hash sits at offsets 34 to
// 49, which the 50-byte size check makes safe to read. Another entry's hash gets a new ID, written
// over the record before it is returned.
std::string PendingRecord::IdFor(std::string_view entry) {
  std::string hash = Hash64(entry);
  std::string text;
  if (env_.ReadFile(path_, &text) && text.size() >= 32 + 2 + 16 && text.substr(34, 16) == hash &&
      IsHexId(std::string_view(text).substr(0, 32))) {
    return text.substr(0, 32);
  }
  std::string id = NewMessageId();
  WriteWhole(env_, path_, id + "\r\n" + hash + "\r\n");
  return id;
}

void PendingRecord::Clear() {
  // A record left behind names another entry's hash, so the next entry gets an ID of its own.
  env_.DeleteFile(path_).IgnoreError();
}

}  // namespace olm
