// The olm program: its options, one command or a batch of them run in one context, and
// how results reach standard output, standard error and the exit status.
#include "tools/olm_main.h"

#include <stdio.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/context.h"
#include "platform/posix_env.h"
#include "tools/batch_words.h"
#include "tools/commands.h"
#include "tools/help_text.h"
#include "window/console_window.h"

namespace olm {

namespace {

// The module logs that --log can start, in the order they are started.
enum class LogModule { kData, kFile, kIo, kStatus };
constexpr std::array<std::pair<LogModule, std::string_view>, 4> kLogNames = {{
    {LogModule::kData, "data"},
    {LogModule::kFile, "file"},
    {LogModule::kIo, "io"},
    {LogModule::kStatus, "status"},
}};
using LogSwitches = std::array<bool, kLogNames.size()>;

// The one place that knows each module's log start. Every start keeps the previous
// generation of the log, so a run does not wipe the trace of the one before.
void StartLog(Context& ctx, LogModule module) {
  switch (module) {
    case LogModule::kData:
      ctx.data.RotateIOLog(true);
      break;
    case LogModule::kFile:
      ctx.file.StartInterfaceLog(true);
      break;
    case LogModule::kIo:
      ctx.io.StartConsoleLog(true);
      break;
    case LogModule::kStatus:
      ctx.registry.StartStatusLog(true);
      break;
  }
}

void StartLogs(Context& ctx, const LogSwitches& logs) {
  for (size_t i = 0; i < kLogNames.size(); ++i) {
    if (logs[i]) StartLog(ctx, kLogNames[i].first);
  }
}

// Adds the modules of a comma-separated list; false with *error set for an unknown name.
bool ParseLogList(std::string_view list, LogSwitches* logs, std::string* error) {
  while (true) {
    size_t comma = list.find(',');
    std::string_view name = list.substr(0, comma);
    size_t i = 0;
    while (i < kLogNames.size() && kLogNames[i].second != name) ++i;
    if (i == kLogNames.size()) {
      *error = "--log: unknown log '" + std::string(name) + "' (data, file, io, status)";
      return false;
    }
    (*logs)[i] = true;
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

// Results are code-page bytes: written as they are, never converted.
void WriteOut(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void ReportError(std::string_view message) {
  std::fflush(stdout);  // keeps the order of the two streams when both go to one place
  std::fprintf(stderr, "olm: %.*s\n", static_cast<int>(message.size()), message.data());
}

int UsageError(std::string_view message) {
  ReportError(message);
  return kUsageStatus;
}

// A message received is done once it is out: printed and flushed. Until then a kill
// leaves it for the next receive.
void FinishReceived(Context& ctx) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) ctx.file.FinishAllTaken();
}

// Output that a command streams: out at once, so a command that runs until stopped
// shows what it did as it goes.
void WriteOutNow(std::string_view bytes) {
  WriteOut(bytes);
  std::fflush(stdout);
}

void PrintHelp(const CommandTable& table, Env& env) {
  WriteOut(OlmHelp(table, HelpWidth(env.TerminalColumns())));
}

// Runs one command line of a batch; false for a usage error (already reported).
bool RunBatchLine(const CommandTable& table, Context& ctx, size_t number, std::string_view line) {
  std::string where = "line " + std::to_string(number) + ": ";
  BatchLine words = SplitBatchLine(line);
  if (!words.error.empty()) {
    ReportError(where + words.error);
    return false;
  }
  if (words.words.empty()) return true;  // blank or comment
  if (words.words[0] == "batch") {
    ReportError(where + "batch cannot run inside batch");
    return false;
  }
  if (words.words[0] == "help") {
    PrintHelp(table, ctx.env);
    return true;
  }
  Invocation inv = table.Find(words.words);
  if (inv.command == nullptr) {
    ReportError(where + inv.error);
    return false;
  }
  CommandResult r = table.Run(ctx, inv, WriteOutNow, ReportError);
  if (r.usage_error()) {
    ReportError(where + r.error);
    return false;
  }
  WriteOut(r.output);
  // A message received is out before the next receive makes it done.
  if (ctx.file.has_taken()) std::fflush(stdout);
  if (!r.error.empty()) ReportError(where + r.error);  // why a command failed (search)
  return true;
}

// Runs every line of input in the one context; 2 when any line was a usage error.
int RunBatch(const CommandTable& table, Context& ctx, FILE* input) {
  bool any_bad = false;
  bool interrupted = false;
  char* buffer = nullptr;
  size_t capacity = 0;
  size_t number = 0;
  ssize_t n;
  while ((n = ::getline(&buffer, &capacity, input)) >= 0) {
    ++number;
    std::string_view line(buffer, static_cast<size_t>(n));
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!RunBatchLine(table, ctx, number, line)) any_bad = true;
    // SIGINT or SIGTERM (taken by a wait, or by this look) ends the batch after its line.
    if (ctx.env.window().CloseRequested()) {
      interrupted = true;
      break;
    }
  }
  std::free(buffer);
  if (interrupted) return kInterruptedStatus;
  return any_bad ? kUsageStatus : 0;
}

}  // namespace

int OlmMain(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  LogSwitches logs{};
  CommandTable table = OlmCommands();
  HostSettings settings = HostSettings::FromEnvironment(argv[0]);
  // One context for the whole process: caches and memos carry across a batch.
  PosixEnv env(settings);
  env.SetWindow(std::make_unique<ConsoleWindow>(env, "olm"));
  const size_t width = HelpWidth(env.TerminalColumns());

  size_t i = 0;
  for (; i < args.size() && args[i].starts_with('-'); ++i) {
    std::string error;
    if (args[i] == "--help" || args[i] == "-h") {
      PrintHelp(table, env);
      return 0;
    } else if (args[i] == "--version") {
      WriteOut("olm " OLM_VERSION "\n");
      return 0;
    } else if (args[i] == "--log") {
      if (i + 1 == args.size()) return UsageError("--log needs a list of logs");
      if (!ParseLogList(args[++i], &logs, &error)) return UsageError(error);
    } else if (args[i].starts_with("--log=")) {
      if (!ParseLogList(std::string_view(args[i]).substr(6), &logs, &error)) {
        return UsageError(error);
      }
    } else {
      return UsageError("unknown option '" + args[i] + "'");
    }
  }
  std::span<const std::string> words = std::span<const std::string>(args).subspan(i);
  if (words.empty()) return UsageError("no command given (olm --help lists the commands)");

  // Help: "help", "help COMMAND", and "COMMAND --help" (the option right after the name).
  if (words[0] == "help") {
    if (words.size() == 1) {
      PrintHelp(table, env);
      return 0;
    }
    const Command* c = CommandForHelp(table, words.subspan(1));
    if (c == nullptr) return UsageError("help: unknown command '" + words[1] + "'");
    WriteOut(CommandHelp(*c, width));
    return 0;
  }
  if (const Command* c = CommandForHelp(table, words)) {
    const size_t name_words =
        static_cast<size_t>(std::count(c->name.begin(), c->name.end(), ' ')) + 1;
    if (words.size() > name_words && (words[name_words] == "--help" || words[name_words] == "-h")) {
      WriteOut(CommandHelp(*c, width));
      return 0;
    }
  }
  if (words[0] == "batch" && words.size() == 2 && (words[1] == "--help" || words[1] == "-h")) {
    WriteOut(FillText("usage: olm [--log LIST] batch [FILE]", width, 7) + "\n\n" +
             FillText("Runs the commands of FILE (or standard input), one per line, in one "
                      "process. Quotes group words, backslashes are ordinary characters, "
                      "blank lines and lines that begin with # are skipped. Exit status 2 "
                      "when any line was a usage error, else 0.",
                      width, 0) +
             "\n");
    return 0;
  }
  // A setting that would make every text wrong stops olm before it touches the family.
  if (!settings.problem.empty()) return UsageError(settings.problem);

  Context ctx(env);

  if (words[0] == "batch") {
    if (words.size() > 2) return UsageError("usage: batch [FILE]");
    FILE* input = stdin;
    if (words.size() == 2 && words[1] != "-") {
      input = std::fopen(words[1].c_str(), "rb");
      if (input == nullptr) return UsageError("batch: cannot read '" + words[1] + "'");
    }
    StartLogs(ctx, logs);
    int status = RunBatch(table, ctx, input);
    FinishReceived(ctx);
    if (input != stdin) std::fclose(input);
    return status;
  }

  Invocation inv = table.Find(words);
  if (inv.command == nullptr) return UsageError(inv.error);
  StartLogs(ctx, logs);
  CommandResult r = table.Run(ctx, inv, WriteOutNow, ReportError);
  if (r.usage_error()) return UsageError(r.error);
  WriteOut(r.output);
  if (!r.error.empty()) ReportError(r.error);  // why a command failed (search)
  FinishReceived(ctx);
  return r.status;
}

}  // namespace olm
