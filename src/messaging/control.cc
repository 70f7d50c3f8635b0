// Control messages ("Shell: ...") and the start of the messaging log "Console_use.log".
#include "family/family_names.h"
#include "files/log_line.h"
#include "messaging/io.h"

namespace olm {

// Maps command numbers 1 to 9 to control message texts; commands 1, 5, 6, 7 and 9 append the
// parameter after a comma, 8 builds an echo reply from app_name, and any other number gives an
// empty string. For example, command 6 with parameter "X" gives "Shell: Remove,X".
std::string ControlCommandText(int command, std::string_view app_name, std::string_view parameter) {
  std::string text;
  switch (command) {
    case 1:
      return text.append("Shell: IP,").append(parameter);
    case 2:
      return "Shell: Please synchronize";
    case 3:
      return "Shell: Send ID";
    case 4:
      return "Shell: Send ID List";
    case 5:
      return text.append("Shell: ID,").append(parameter);
    case 6:
      return text.append("Shell: Remove,").append(parameter);
    case 7:
      return text.append("Shell: Status,").append(parameter);
    case 8:
      return text.append("Shell: Return, ").append(app_name).append(": Echo reply");
    case 9:
      return text.append("Shell: OLM Plug,").append(parameter);
    default:
      return {};
  }
}

void IO::ConvertControlCommand(std::string_view app_name, std::string& source_computer, int command,
                               std::string_view parameter) {
  // An unknown command still goes to SendMessage, with an empty text.
  const std::string output = ControlCommandText(command, app_name, parameter);
  // ConvertControlCommand has no result; the File log says when the message is lost.
  SendMessage(source_computer, kThisComputer, output).IgnoreError();
  // These lines are written only after StartConsoleLog has set io_log_on_.
  if (io_log_on_) {
    Log("Converted control command; output = [" + output + "]");
    Log("AppName = " + std::string(app_name));
    Log("SourceComputer = " + source_computer);
    Log("Command = " + std::to_string(command));
    Log("Parameter = " + std::string(parameter));
  }
}

void IO::StartConsoleLog(bool keep_previous) {
  // keep_previous is passed on to StartLogFile, which decides whether the earlier log content
  // stays.
  StartLogFile(env_, env_.ApplicationFolder() + "\\Console_use.log", keep_previous);
  // The flag is set only once the log file has been started, so later Log calls have a file to go
  // to.
  io_log_on_ = true;
}

}  // namespace olm
