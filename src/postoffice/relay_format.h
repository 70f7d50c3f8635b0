// What the post offices of two computers agree on when a broker carries their messages:
// the topic layout, the framing of one message with its identity, and the two small
// records beside the input file that make delivery once-only across crashes.
//
// Topic: "olm/" + receiver ID + "/from/" + sender ID; the broker's ACL lets a client
// (whose client ID is its computer ID) write only ".../from/<itself>" and read only
// "olm/<itself>/from/+". Payload: "OLM-MESSAGE " + 32 hex digits (a random 128-bit
// identity) + CR LF + the entry text as it stood in the sender's input file.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/env.h"

namespace olm {

// The largest payload a post office sends or takes in. The longest message of the family
// is a search report carrying one found field, which the scan cuts at 1 MiB, behind its
// key and headers (a few hundred bytes); the broker's message_size_limit is the same.
inline constexpr size_t kMaxPayloadBytes = 1024 * 1024 + 64 * 1024;

// An ID that a topic level can carry: not empty, no "/", "+", "#" or NUL.
bool AddressableId(std::string_view id);
std::string TopicTo(std::string_view to, std::string_view from);
// The receiver's subscription.
std::string TopicForReceiver(std::string_view local);
// Splits "olm/<to>/from/<from>"; false for any other shape.
bool ParseTopic(std::string_view topic, std::string* to, std::string* from);

std::string NewMessageId();  // 32 lower-case hex digits
bool IsMessageId(std::string_view text);
std::string FramePayload(std::string_view id, std::string_view entry);
bool UnframePayload(std::string_view payload, std::string* id, std::string* entry);

// A receipt: the receiving post office has written the message of this identity down
// (or will never take it: a repeat, or one it rejected). "OLM-RECEIPT " + the identity,
// nothing more; it goes on the same topic as messages, from the receiver to the sender.
std::string ReceiptPayload(std::string_view id);
bool IsReceipt(std::string_view payload);
// The identity of a receipt; false for a payload that is not exactly one.
bool ParseReceipt(std::string_view payload, std::string* id);

// The identities of the last messages received, kept in a file so a message that comes
// again (its sender crashed before the broker's acknowledgement and sent it once more)
// is dropped even after a restart. Bounded: the oldest are forgotten past `keep`.
class SeenRecord {
 public:
  SeenRecord(Env& env, std::string path, size_t keep = 10000);
  void Load();
  bool Seen(const std::string& id) const { return ids_.count(id) > 0; }
  // Records the identity (appended; the file is rewritten whole once it holds twice
  // `keep` lines).
  void Add(const std::string& id);

 private:
  Env& env_;
  std::string path_;
  size_t keep_;
  size_t lines_ = 0;
  std::unordered_set<std::string> ids_;
  std::deque<std::string> order_;
};

// The identity given to the top entry of the input file while it is being sent, kept
// with a hash of the entry: a post office that crashed before the acknowledgement sends
// the same entry again under the same identity, which the receiver then drops.
class PendingRecord {
 public:
  PendingRecord(Env& env, std::string path) : env_(env), path_(std::move(path)) {}
  // The identity for this entry: the recorded one when it is the same entry, else a
  // new one, recorded before it is used.
  std::string IdFor(std::string_view entry);
  void Clear();

 private:
  Env& env_;
  std::string path_;
};

// Writes the file all-or-nothing: a new file beside it, renamed over it.
bool WriteWhole(Env& env, const std::string& path, std::string_view contents);

}  // namespace olm
