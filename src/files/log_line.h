// The one line format and the one start pattern of every module log of the family
// ("Database_IO.log", "TLP_use.log", "Console_use.log", "STATUS.log"): the time stamp,
// "| ", the message and CR LF; a start deletes the old log or keeps it as ".x".
#pragma once

#include <string>
#include <string_view>

namespace olm {

class Env;

// The whole log line for a message: date, blank, time with fraction, "| ", the message
// unchanged (it may hold CR LF pairs) and CR LF.
std::string LogLine(Env& env, std::string_view message);

// Appends LogLine(message) to the file at path (a family path), creating it when
// missing, readable by its owner only. A line that cannot be written is lost without notice, as
// every log line is.
void AppendLogLine(Env& env, std::string_view path, std::string_view message);

// The log start pattern: with keep_previous, the log becomes "<log>.x" (an older ".x"
// is deleted first); without, the log is deleted. A step that fails is skipped.
void StartLogFile(Env& env, const std::string& path, bool keep_previous);

}  // namespace olm
