// What the service asks of the messaging layer and the registry while it runs: its next
// message, the sender of that message, the ways to answer, the local ID and the pulse.
// The running service links them to its context; tests link them to a recording fake.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace olm {

class ServiceLinks {
 public:
  virtual ~ServiceLinks() = default;
  // ReceiveMessage of the service's interface file (type 0); sets the current source.
  virtual std::string ReceiveMessage() = 0;
  // The computer that sent the message being handled.
  virtual std::string CurrentSource() = 0;
  virtual void ReplyToSource(std::string_view text) = 0;
  // SendMessage from the local ID to a computer ("0.0.0.0": this one, by "DO ").
  virtual void SendMessage(std::string_view to_computer, std::string_view text) = 0;
  virtual std::string GetLocalID() = 0;
  // A line in the File log ("TLP_use.log"), when that log is on.
  virtual void LogUse(std::string_view message) = 0;
  virtual int32_t GetPulse() = 0;
};

}  // namespace olm
