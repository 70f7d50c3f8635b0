// The messages this post office sent through the broker that the receiving post office
// has not confirmed yet. The broker's acknowledgement only says the broker has a message;
// a receiver that dies between taking it and writing it down loses it. So a message is
// kept here, with its identity, until the receiver's receipt comes back, and sent again
// (same identity: the receiver drops what it has seen) when no receipt came in time,
// each time after twice the wait before.
//
// Kept in a file beside the input, so a sender that restarts still waits for them:
// records appended ("+" identity, the lengths of receiver and payload, then both; "-"
// identity when confirmed or given up), the file rewritten whole once it is mostly
// forgotten records. Bounded: another computer that never confirms can make this one
// hold only so many messages; past the bound the oldest is given up, and so is a message
// sent max_sends times without a receipt (a receiver that sends no receipts).
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace olm {

class Unconfirmed {
 public:
  struct Limits {
    size_t max_messages = 256;
    size_t max_bytes = 8 * 1024 * 1024;  // payload bytes kept
    // Without a receipt, sent again after this, then after twice as long each time: a
    // receiver that is away for long does not find a pile of copies at the broker.
    double resend_seconds = 30;
    int max_sends = 6;  // then given up (some 15 minutes at 30 s)
  };
  struct Message {
    std::string id, to, payload;
    int sends = 1;
    double due = 0;  // monotonic seconds when it is sent again
  };

  Unconfirmed(Env& env, std::string path, Limits limits);

  // Reads the file: the messages a sender that ended left unconfirmed, each due one
  // resend period from now. A record cut short by a crash ends the reading; with tidy,
  // the file is then rewritten without it (only the post office that owns the file
  // does that).
  void Load(bool tidy = true);
  // How many messages the file holds, read without changing it (for a look from
  // outside, as olm status takes).
  static size_t CountIn(Env& env, const std::string& path);
  // A message the broker acknowledged, sent once; a message of the same identity is
  // replaced (the same entry sent again after a crash). Gives the messages given up to
  // stay within the bounds, oldest first, for the log.
  std::vector<Message> Add(std::string_view id, std::string_view to, std::string_view payload);
  // A receipt for `id` from computer `from`: true when it confirms a message of ours to
  // `from`, which is then forgotten; false for any other (a receipt is outside input).
  bool Confirm(std::string_view id, std::string_view from);
  // The messages whose receipt is overdue, each counted as sent once more and due again
  // a period later; those sent max_sends times already are given up into *given_up.
  std::vector<Message> TakeDue(std::vector<Message>* given_up);

  size_t size() const { return messages_.size(); }
  size_t bytes() const { return bytes_; }
  bool Holds(std::string_view id) const;

 private:
  // Forgets the message (and notes it in the file); gives the message after it.
  std::deque<Message>::iterator Forget(std::deque<Message>::iterator it);
  // Notes a record in the file, or rewrites the file when it is mostly forgotten records.
  void Append(const std::string& record);
  void Rewrite();

  Env& env_;
  std::string path_;
  Limits limits_;
  std::deque<Message> messages_;  // oldest first
  size_t bytes_ = 0;              // payload bytes held
  size_t live_file_bytes_ = 0;    // the records of the messages held
  size_t file_bytes_ = 0;         // what the file holds
  bool loading_ = false;
};

}  // namespace olm
