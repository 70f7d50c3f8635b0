// The olm command table: every command's name, usage, declared options, help line and
// handler, what a handler gives back, and the one rule that turns a result into output
// and exit status. A command group registers its commands with Add or AddWithOptions in
// a file of its own, after naming its group for --help with BeginGroup.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/context.h"

namespace olm {

inline constexpr int kUsageStatus = 2;
// A write the command asked for did not land.
inline constexpr int kWriteFailedStatus = 5;
// The family lacks a setting the command needs (a key of "C:\FileLoc").
inline constexpr int kNotSetUpStatus = 6;
// init found a family in the root already.
inline constexpr int kFamilyExistsStatus = 7;
// postoffice --once could not reach its broker, or the broker refused this computer.
inline constexpr int kNoBrokerStatus = 8;
// A command, or a batch, ended early by SIGINT or SIGTERM.
inline constexpr int kInterruptedStatus = 130;

// What one command yields: the bytes it prints on standard output (family texts are
// code-page bytes, never converted) and its exit status, or a usage error. A usage error
// is flagged on its own: a command may exit 2 for reasons of its own (search does).
struct CommandResult {
  std::string output;
  int status = 0;
  std::string error;  // the usage error's message; status is then kUsageStatus
  bool usage = false;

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
  // "COMMAND: cannot write HOST-PATH: REASON", exit kWriteFailedStatus.
  static CommandResult WriteFailed(std::string_view command, std::string_view host_path,
                                   const Status& why);

  bool usage_error() const { return usage; }
  // For commands whose status does not follow from what they print (`lines`, `line`).
  CommandResult WithStatus(int new_status) && {
    status = new_status;
    return std::move(*this);
  }
};

using CommandArgs = std::span<const std::string>;
using CommandHandler = std::function<CommandResult(Context&, CommandArgs)>;
// Where a command's streamed output goes (olm writes it to standard output at once).
using OutputSink = std::function<void(std::string_view bytes)>;

// One command line as its handler sees it: the positional arguments and the options
// given. Option names are asked with or without their leading "--".
struct CommandCall {
  CommandArgs args;  // positional arguments

  // A flag option ("--once") was given.
  bool Flag(std::string_view name) const;
  // The value of an option ("--from SRC"); the last one when given more than once.
  std::optional<std::string> Value(std::string_view name) const;
  // Every value of a repeatable option ("--peer ROOT"), in the order given.
  std::vector<std::string> Values(std::string_view name) const;
  // Output that cannot wait for the result (a command that runs until stopped): it goes
  // out at once, ahead of the result's own output.
  void Print(std::string_view bytes) const;
  // A line for a person watching (standard error, at once); dropped when nobody listens.
  void Note(std::string_view line) const;

  std::vector<std::pair<std::string, std::string>> options;  // name without "--", value
  OutputSink sink;
  OutputSink notes;
};
using CallHandler = std::function<CommandResult(Context&, const CommandCall&)>;

// An option that a command's params declare: "[--source]" a flag, "[--from SRC]" an
// option with a value, "[--peer ROOT]..." one that may be given again, "--to ID" (outside
// brackets) one that must be given.
struct OptionSpec {
  std::string name;   // without "--"
  std::string value;  // the value's placeholder; empty for a flag
  bool repeatable = false;
  bool required = false;
};

struct Command {
  std::string name;                // one word, or "group word" for subcommands ("serial next")
  std::string params;              // the usage after the name ("[--from SRC] TO TEXT")
  std::string help;                // one line for --help
  size_t min_args = 0;             // positional arguments
  std::optional<size_t> max_args;  // none: no limit
  CallHandler run;
  std::vector<OptionSpec> options;
  std::string group;  // the heading --help lists it under

  std::string Usage() const { return params.empty() ? name : name + " " + params; }
  const OptionSpec* Option(std::string_view name) const;
};

// A command line looked up in the table: the command, its positional arguments and its
// options, or why not.
struct Invocation {
  const Command* command = nullptr;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> options;
  std::string error;  // set when command is null or the words do not fit its usage
};

class CommandTable {
 public:
  // Names the group that the commands added next belong to (a heading of --help).
  void BeginGroup(std::string title) { group_ = std::move(title); }

  // Registers a command; the argument count is read from params: every word is one
  // argument, words inside [ ] are optional, a word ending in "..." takes any number more.
  // Words beginning with "--" declare options (see OptionSpec).
  void Add(std::string name, std::string params, std::string help, CommandHandler run);
  void AddWithOptions(std::string name, std::string params, std::string help, CallHandler run);
  // Registers a command with its argument count and options given.
  void Add(Command command);

  // Finds the command that the first words name (a two-word name before a one-word one)
  // and checks the number of arguments.
  Invocation Find(CommandArgs words) const;
  // Runs a command that Find found. Streamed output goes to sink; without one it is put
  // in front of the result's output. Notes go to notes (nowhere without it).
  CommandResult Run(Context& ctx, const Invocation& invocation, OutputSink sink = {},
                    OutputSink notes = {}) const;
  // Find, then run; a look-up failure is a usage error.
  CommandResult Run(Context& ctx, CommandArgs words, OutputSink sink = {}) const;

  const std::vector<Command>& commands() const { return commands_; }

 private:
  const Command* Named(std::string_view name) const;

  std::vector<Command> commands_;
  std::string group_;
};

// WriteFailed for a write to a family path: names its host path, and says that there is
// no family at all when the family root is missing (the reason worth telling then).
CommandResult WriteFailedAt(Context& ctx, std::string_view command, std::string_view family_path,
                            const Status& why);

// A strict whole number for numeric arguments: an optional "-" and decimal digits,
// nothing else, within the range of the store's numbers.
std::optional<int32_t> ParseNumber(std::string_view word);
// The usage error for an argument that ParseNumber refused.
CommandResult NotANumber(std::string_view what, std::string_view word);

}  // namespace olm
