// Sending: every outgoing message is an entry in the post office's input file, with a
// source header and an envelope that says where it goes.
#include "family/family_names.h"
#include "messaging/io.h"

namespace olm {

std::string IO::PostOfficeInput() {
  return data_.Query(kFileLocations, kPostOfficeInputKey);
}

Status IO::SendMessage(std::string& source_computer, std::string_view to_computer,
                       std::string_view text) {
  if (source_computer.empty()) source_computer = kThisComputer;
  const std::string input = PostOfficeInput();
  std::string envelope;
  if (to_computer.empty() || to_computer == kThisComputer) {
    envelope.append("DO ").append(text);
  } else {
    envelope.append("SENDTO [").append(to_computer).append("] ").append(text);
  }
  const std::string entry = file_.MakeSourceHeader(source_computer, envelope);
  Status written = file_.WriteEntry(input, entry);
  if (io_log_on_) {
    Log("Sent [" + entry + "] to [" + input + "]");
    Log(" SourceComputer = " + source_computer);
    Log(" ToComputer = " + std::string(to_computer));
    Log(" Text = " + std::string(text));
  }
  return written;
}

Status IO::ReplyToSource(std::string_view text) {
  std::string source = local_id_.GetLocalID();
  return SendMessage(source, current_source_, text);
}

}  // namespace olm
