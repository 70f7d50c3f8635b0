// A stand-in for the family's post office, the local routing program: it takes the
// entries of its input file one by one and delivers each by its envelope, to this computer
// or to another one (another family root on this machine). "Data: " reports are applied
// to the destination's data-variables databank; "User: " messages are printed; any other
// application's messages go to its interface file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "context/context.h"
#include "context/journal_notes.h"

namespace olm {

class BrokerRelay;

// A "Data: " report, split. The service's reports hold keys and values that may contain
// ", " themselves (a STANDARD databank name, a reported field), so each form is split
// where the service's own texts leave no doubt:
//   "Set, K, V"            V after the last ", " (the service's values are Yes and No);
//   "Remove, K"            K all the rest;
//   "Append serial, K, V"  K through the first " search result" that is followed by
//                          ", ", V the rest; without one, at the first ", ".
struct DataReport {
  enum class Verb { kSet, kRemove, kAppendSerial, kUnknown } verb = Verb::kUnknown;
  std::string key, value;
};
DataReport ParseDataReport(std::string_view text);

class PostOffice {
 public:
  // home: this computer's context; peer_roots: the OLM_ROOTs of the other computers.
  // print: "User: " messages. journal, when given, hears the problems as lines (a write
  // that did not land, a message dropped, the broker's link); otherwise they are printed.
  PostOffice(Context& home, const std::vector<std::string>& peer_roots,
             std::function<void(std::string_view)> print,
             std::function<void(std::string_view)> journal = {});
  ~PostOffice();

  // The input file's path (registered in "C:\FileLoc" when missing).
  const std::string& input_path() const { return input_path_; }
  // Delivers every entry of the input file; returns how many were taken.
  int DeliverAll();
  // Delivers entries until closing is asked; with once, until the input is empty.
  // False when a linked broker was never reached or refused this computer: with once,
  // the run then ends early and what was for the broker is still in the input.
  bool Run(bool once);
  // Why the broker link is down, for the caller's message ("" when it is up).
  std::string BrokerProblem() const;

  // Links the office to an MQTT broker (postoffice_broker.cc): a "SENDTO" for a computer
  // that is neither this one nor a peer is published to it and leaves the input only
  // once the broker acknowledged it; what other computers publish for this one is
  // delivered here as if this office had taken it from its input.
  void LinkBroker(std::unique_ptr<BrokerRelay> relay, std::string address = "");
  BrokerRelay* relay() { return relay_.get(); }
  // A line of the post office's log.
  void Log(std::string_view message);
  // A line for the journal (not the log), held back when it was said a moment ago.
  void Journal(std::string_view line) { journal_.Note(std::string(line)); }

 private:
  struct Computer;
  void Deliver(const std::string& entry);
  // The sender and the message of an input entry, as a receiver sees them: an entry
  // without a source header comes from this computer, "0.0.0.0".
  SourcedMessage SenderAndText(const std::string& entry);
  Computer* Find(std::string_view id);
  void Drop(std::string_view why);
  // A taken entry through the broker: 1 sent, 0 not for the broker, -1 not acknowledged
  // (the caller puts it back).
  int SendThroughBroker(const std::string& entry);
  int DeliverArrivals();
  bool RunLinked(bool once);
  // A problem: in the post office's log, and said (once a minute at most) to the journal.
  void Problem(const std::string& line);

  Context& home_;
  std::vector<std::unique_ptr<Computer>> computers_;  // home first
  std::function<void(std::string_view)> print_;
  JournalNotes journal_;
  std::string input_path_;
  std::unique_ptr<BrokerRelay> relay_;
  std::string broker_address_;  // HOST:PORT of the linked broker
  // How long one publish waits for the broker's acknowledgement before the office looks
  // at its arrivals and tries again.
  double ack_seconds_ = 5;
};

}  // namespace olm
