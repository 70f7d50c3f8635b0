// The olm command table: every command's name, usage, help line and handler, what a
// handler gives back, and the one rule that turns a result into output and exit status.
// A command group registers its commands with Add in a file of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context.h"

namespace olm {

inline constexpr int kUsageStatus = 2;

// What one command yields: the bytes it prints on standard output (family texts are
// code-page bytes, never converted) and its exit status, or a usage error.
struct CommandResult {
  std::string output;
  int status = 0;
  std::string error;  // the usage error's message; status is then kUsageStatus

  // Prints nothing, exit 0 (set, remove, ...).
  static CommandResult Nothing() { return {}; }
  // The text and an LF (a lone LF for the empty text); exit 1 when empty.
  static CommandResult Text(std::string text);
  // The number in decimal and an LF; exit 1 when 0.
  static CommandResult Number(int64_t number);
  // "True" or "False" and an LF; exit 1 when false.
  static CommandResult Bool(bool value);
  // Each text on a line of its own; exit 1 when there is none.
  static CommandResult Lines(const std::vector<std::string>& lines);
  static CommandResult UsageError(std::string message);

  bool usage_error() const { return status == kUsageStatus; }
  // For commands whose status does not follow from what they print (`lines`, `line`).
  CommandResult WithStatus(int new_status) && {
    status = new_status;
    return std::move(*this);
  }
};

using CommandArgs = std::span<const std::string>;
using CommandHandler = std::function<CommandResult(Context&, CommandArgs)>;

struct Command {
  std::string name;    // one word, or "group word" for subcommands ("serial next")
  std::string params;  // the usage after the name ("DB KEY VALUE")
  std::string help;    // one line for --help
  size_t min_args = 0;
  std::optional<size_t> max_args;  // none: no limit
  CommandHandler run;

  std::string Usage() const { return params.empty() ? name : name + " " + params; }
};

// A command line looked up in the table: the command and its arguments, or why not.
struct Invocation {
  const Command* command = nullptr;
  CommandArgs args;
  std::string error;  // set when command is null or the argument count is wrong
};

class CommandTable {
 public:
  // Registers a command; the argument count is read from params: every word is one
  // argument, words inside [ ] are optional, a word ending in "..." takes any number more.
  void Add(std::string name, std::string params, std::string help, CommandHandler run);
  // Registers a command with its argument count given.
  void Add(Command command);

  // Finds the command that the first words name (a two-word name before a one-word one)
  // and checks the number of arguments.
  Invocation Find(CommandArgs words) const;
  // Runs a command that Find found.
  CommandResult Run(Context& ctx, const Invocation& invocation) const;
  // Find, then run; a look-up failure is a usage error.
  CommandResult Run(Context& ctx, CommandArgs words) const;

  const std::vector<Command>& commands() const { return commands_; }

 private:
  const Command* Named(std::string_view name) const;

  std::vector<Command> commands_;
};

// A strict whole number for numeric arguments: an optional "-" and decimal digits,
// nothing else, within the range of the store's numbers.
std::optional<int32_t> ParseNumber(std::string_view word);
// The usage error for an argument that ParseNumber refused.
CommandResult NotANumber(std::string_view what, std::string_view word);

}  // namespace olm
