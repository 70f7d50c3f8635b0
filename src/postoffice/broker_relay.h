// The post office's side of the broker: sends an entry of the input file to another
// computer and waits for the broker's acknowledgement, and takes in what other computers
// sent to this one, checked: the identity drops repeats, and the source header must name
// the computer whose topic the message came on. Built only when libmosquitto is there;
// otherwise Open says so.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "context/context.h"
#include "postoffice/broker_settings.h"

namespace olm {

class BrokerRelay {
 public:
  struct Arrival {
    std::string source;       // the sending computer
    std::string app_message;  // "APP: MESSAGE", behind the envelope
  };
  virtual ~BrokerRelay() = default;

  // Publishes the entry to computer `to` and waits up to `seconds` for the broker's
  // acknowledgement (messages that arrive meanwhile are kept). True once acknowledged;
  // call Sent after the entry left the input file.
  virtual bool Send(std::string_view to, std::string_view entry, double seconds,
                    std::string* why) = 0;
  virtual void Sent() = 0;
  // The next accepted arrival; rejected ones are logged and dropped on the way.
  virtual bool Next(Arrival* out) = 0;
  // Remembers an arrival as delivered (after Deliver), so it is never delivered again.
  virtual void Delivered() = 0;
  // Waits up to `seconds` for the broker or the watched input file.
  virtual void Wait(double seconds) = 0;
  virtual bool WatchFile(const std::string& host_path) = 0;
  virtual bool connected() const = 0;
  // Seconds since something last arrived or the link (re)connected.
  virtual double quiet_seconds() const = 0;
  // The last problem of the link (cannot reach the broker, refused, lost); "" when none.
  virtual std::string last_problem() const { return ""; }

  // Connects as `local_id`, waiting up to `seconds` for the first connection (a broker
  // that is down is retried later). nullptr, with *why, when the link cannot be made.
  // journal, when given, hears what the log is told of the link: connected, lost, and
  // each new problem.
  static std::unique_ptr<BrokerRelay> Open(Context& ctx, const BrokerSettings& settings,
                                           const std::string& local_id,
                                           const std::string& input_path, double seconds,
                                           std::string* why,
                                           std::function<void(std::string_view)> journal = {});
};

class PostOffice;

// An ID that can name a computer at the broker (a topic level).
bool AddressableIdForBroker(std::string_view id);

// Reads the broker settings (the file named by "OLMC PO Broker" in C:\FileLoc; the
// address may come from --broker instead) and links the office when they name a
// broker. False, with *why, when settings are refused or the link cannot be made.
bool LinkBrokerFromSettings(Context& ctx, PostOffice& office,
                            const std::optional<std::string>& address, std::string* why);

}  // namespace olm
