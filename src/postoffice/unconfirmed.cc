// The sender's record of messages waiting for their receipt.
#include "postoffice/unconfirmed.h"

#include <algorithm>
#include <charconv>

#include "postoffice/relay_format.h"

namespace olm {
namespace {

// The file is rewritten once it holds this much more than its live records.
constexpr size_t kSlackBytes = 64 * 1024;

// "+", ID, the byte lengths of to and payload, CR LF, then to and payload back to back and CR LF;
// the lengths let a payload holding CR LF be read back. To "B" with payload "hi" gives "+<id> 1
// 2\r\nBhi\r\n".
std::string AddRecord(const Unconfirmed::Message& m) {
  std::string r = "+" + m.id + " " + std::to_string(m.to.size()) + " " +
                  std::to_string(m.payload.size()) + "\r\n";
  r.append(m.to).append(m.payload).append("\r\n");
  return r;
}

std::string RemoveRecord(std::string_view id) {
  return "-" + std::string(id) + "\r\n";
}

// Reads decimal digits at the front and moves text past them; no digits, or a number too large for
// size_t, gives false.
bool ReadNumber(std::string_view* text, size_t* out) {
  const char* end = text->data() + text->size();
  auto [ptr, ec] = std::from_chars(text->data(), end, *out);
  if (ec != std::errc() || ptr == text->data()) return false;
  text->remove_prefix(static_cast<size_t>(ptr - text->data()));
  return true;
}

}  // namespace

Unconfirmed::Unconfirmed(Env& env, std::string path, Limits limits)
    : env_(env), path_(std::move(path)), limits_(limits) {}

bool Unconfirmed::Holds(std::string_view id) const {
  return std::any_of(messages_.begin(), messages_.end(),
                     [&](const Message& m) { return m.id == id; });
}

// Reads without tidying, so counting never rewrites the file; the count is what a Load under
// default Limits keeps.
size_t Unconfirmed::CountIn(Env& env, const std::string& path) {
  Unconfirmed look(env, path, Limits{});
  look.Load(/*tidy=*/false);
  return look.size();
}

// Records are replayed in file order: a "-" forgets the "+" of its ID read before it. Reading
// stops at the first malformed or cut record, keeping what came before. Each loaded message
// restarts at one send, due resend_seconds after loading.
void Unconfirmed::Load(bool tidy) {
  std::string text;
  if (!env_.ReadFile(path_, &text).ok()) return;
  loading_ = true;  // the records read are not written again one by one
  std::string_view rest = text;
  const double due = env_.MonotonicSeconds() + limits_.resend_seconds;
  // 33 bytes are the kind and the ID; anything shorter cannot be a whole record.
  while (rest.size() > 33) {
    const char kind = rest[0];
    const std::string id(rest.substr(1, 32));
    if (!IsMessageId(id)) break;
    rest.remove_prefix(33);
    if (kind == '-') {
      if (rest.substr(0, 2) != "\r\n") break;
      rest.remove_prefix(2);
      auto it = std::find_if(messages_.begin(), messages_.end(),
                             [&](const Message& m) { return m.id == id; });
      if (it != messages_.end()) Forget(it);
      continue;
    }
    size_t to_size = 0, payload_size = 0;
    if (kind != '+' || rest.substr(0, 1) != " ") break;
    rest.remove_prefix(1);
    if (!ReadNumber(&rest, &to_size) || rest.substr(0, 1) != " ") break;
    rest.remove_prefix(1);
    if (!ReadNumber(&rest, &payload_size) || rest.substr(0, 2) != "\r\n") break;
    rest.remove_prefix(2);
    // Compared against what remains, never summed, so huge lengths read from a damaged file cannot
    // overflow.
    if (to_size > rest.size() || payload_size > rest.size() - to_size ||
        rest.size() - to_size - payload_size < 2 ||
        rest.substr(to_size + payload_size, 2) != "\r\n") {
      break;  // cut short
    }
    Add(id, rest.substr(0, to_size), rest.substr(to_size, payload_size));  // bounds kept
    rest.remove_prefix(to_size + payload_size + 2);
  }
  loading_ = false;
  for (Message& m : messages_) m.due = due;
  // What a crash cut short, and what was forgotten, goes.
  if (tidy) Rewrite();
}

// An ID already held is replaced. The oldest are then given up from the front until one more fits
// under max_messages and max_bytes; a payload larger than max_bytes alone empties the queue and is
// still kept. The given-up messages are returned.
std::vector<Unconfirmed::Message> Unconfirmed::Add(std::string_view id, std::string_view to,
                                                   std::string_view payload) {
  auto same = std::find_if(messages_.begin(), messages_.end(),
                           [&](const Message& m) { return m.id == id; });
  if (same != messages_.end()) Forget(same);
  std::vector<Message> given_up;
  while (!messages_.empty() && (messages_.size() + 1 > limits_.max_messages ||
                                bytes_ + payload.size() > limits_.max_bytes)) {
    given_up.push_back(messages_.front());
    Forget(messages_.begin());
  }
  messages_.push_back({std::string(id), std::string(to), std::string(payload), 1,
                       env_.MonotonicSeconds() + limits_.resend_seconds});
  bytes_ += payload.size();
  live_file_bytes_ += AddRecord(messages_.back()).size();
  Append(AddRecord(messages_.back()));
  return given_up;
}

// Only a receipt from the computer the message went to confirms it; the same ID from another
// sender leaves it waiting.
bool Unconfirmed::Confirm(std::string_view id, std::string_view from) {
  auto it = std::find_if(messages_.begin(), messages_.end(),
                         [&](const Message& m) { return m.id == id && m.to == from; });
  if (it == messages_.end()) return false;
  Forget(it);
  return true;
}

// Each resend doubles the wait: with resend_seconds 5, a message sent once is next due 10 seconds
// on, then 20, 40, the shift capped at 16. One that has reached max_sends is given up instead. Due
// times are not written to the file.
std::vector<Unconfirmed::Message> Unconfirmed::TakeDue(std::vector<Message>* given_up) {
  std::vector<Message> due;
  const double now = env_.MonotonicSeconds();
  for (auto it = messages_.begin(); it != messages_.end();) {
    if (it->due > now) {
      ++it;
    } else if (it->sends >= limits_.max_sends) {
      given_up->push_back(*it);
      it = Forget(it);
    } else {
      it->due = now + limits_.resend_seconds * (1 << std::min(it->sends, 16));
      ++it->sends;
      due.push_back(*it);
      ++it;
    }
  }
  return due;
}

// Counters are lowered before the erase, while the message is still readable; the returned
// iterator lets TakeDue keep walking.
std::deque<Unconfirmed::Message>::iterator Unconfirmed::Forget(std::deque<Message>::iterator it) {
  const std::string record = RemoveRecord(it->id);
  bytes_ -= it->payload.size();
  live_file_bytes_ -= AddRecord(*it).size();
  it = messages_.erase(it);
  Append(record);
  return it;
}

// file_bytes_ estimates the file's size. An empty queue deletes the file; past twice the live
// records plus 64 KiB (with 1000 live bytes, past 67536) it is rewritten; otherwise the record is
// appended.
void Unconfirmed::Append(const std::string& record) {
  if (loading_) return;
  file_bytes_ += record.size();
  if (messages_.empty() || file_bytes_ > 2 * live_file_bytes_ + kSlackBytes) return Rewrite();
  // A record not written only makes a message go unconfirmed after a restart: it may
  // then be lost, as it could be before receipts.
  env_.AppendFile(path_, record).IgnoreError();
}

// file_bytes_ is reset only when the write lands, so a failed rewrite is tried again at the next
// Append.
void Unconfirmed::Rewrite() {
  std::string all;
  for (const Message& m : messages_) all += AddRecord(m);
  if (all.empty()) {
    file_bytes_ = 0;
    env_.DeleteFile(path_).IgnoreError();  // nothing waits; a file left is read as empty
    return;
  }
  if (WriteWhole(env_, path_, all)) file_bytes_ = all.size();
}

}  // namespace olm
