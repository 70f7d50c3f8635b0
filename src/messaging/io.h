// Messages (module IO): taking an application's next message from its interface file,
// sending messages through the post office's input file, and control messages. One IO
// per process holds the current source, the sender of the message being handled.
//
// Where IO is implemented: receive.cc (ReceiveMessage, the Console log), send.cc
// (SendMessage, ReplyToSource), control.cc (control commands).
#pragma once

#include <string>
#include <string_view>

#include "databank/data.h"
#include "family/module_seams.h"
#include "messaging/file.h"
#include "platform/env.h"

namespace olm {

class IO {
 public:
  IO(Env& env, Data& data, File& file, LocalIdSource& local_id);
  IO(const IO&) = delete;
  IO& operator=(const IO&) = delete;

  // The next message for the application (type 0: its "interface" file, 1: its
  // "outbox"), or the empty text. Takes the top entry out of the file and sets the
  // current source; answers the presence probe "!" itself.
  std::string ReceiveMessage(std::string_view app_name, int app_type);

  // Appends the message to the post office's input file, addressed to to_computer
  // ("DO " for this computer, else "SENDTO [" to_computer "] "). A blank or "0.0.0.0"
  // source becomes the local ID, in the caller's variable too.
  // A message that cannot be written is said in the File log and returned.
  Status SendMessage(std::string& source_computer, std::string_view to_computer,
                     std::string_view text);
  // Answers the sender of the message being handled.
  Status ReplyToSource(std::string_view text);
  // The post office's input file, as SendMessage finds it.
  std::string PostOfficeInput();

  // Sends control command 1 to 9 ("Shell: ...") to this computer's post office.
  void ConvertControlCommand(std::string_view app_name, std::string& source_computer, int command,
                             std::string_view parameter);
  // Starts "Console_use.log": the old one is deleted, or kept as ".x".
  void StartConsoleLog(bool keep_previous);

  // ---- Module state
  const std::string& current_source() const { return current_source_; }
  bool io_log_on() const { return io_log_on_; }

 private:
  void Log(std::string_view message) { file_.WriteLog("Console_use.log", message); }

  Env& env_;
  Data& data_;
  File& file_;
  LocalIdSource& local_id_;

  std::string current_source_;
  bool io_log_on_ = false;
};

// The text of control command 1 to 9; the empty text for any other number.
std::string ControlCommandText(int command, std::string_view app_name, std::string_view parameter);

}  // namespace olm
