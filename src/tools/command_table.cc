// The command table's look-up, argument counting and result rules.
#include "tools/command_table.h"

#include <charconv>

namespace olm {

CommandResult CommandResult::Text(std::string text) {
  CommandResult r;
  r.status = text.empty() ? 1 : 0;
  r.output = std::move(text);
  r.output += '\n';
  return r;
}

CommandResult CommandResult::Number(int64_t number) {
  CommandResult r;
  r.status = number == 0 ? 1 : 0;
  r.output = std::to_string(number) + "\n";
  return r;
}

CommandResult CommandResult::Bool(bool value) {
  CommandResult r;
  r.status = value ? 0 : 1;
  r.output = value ? "True\n" : "False\n";
  return r;
}

CommandResult CommandResult::Lines(const std::vector<std::string>& lines) {
  CommandResult r;
  r.status = lines.empty() ? 1 : 0;
  for (const std::string& line : lines) {
    r.output += line;
    r.output += '\n';
  }
  return r;
}

CommandResult CommandResult::UsageError(std::string message) {
  CommandResult r;
  r.status = kUsageStatus;
  r.error = std::move(message);
  return r;
}

void CommandTable::Add(std::string name, std::string params, std::string help, CommandHandler run) {
  Command c{std::move(name), std::move(params), std::move(help), 0, 0, std::move(run)};
  size_t most = 0;
  bool unlimited = false;
  bool optional = false;
  std::string_view rest = c.params;
  while (!rest.empty()) {
    size_t end = rest.find(' ');
    std::string_view word = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (word.empty()) continue;
    if (word.starts_with('[')) optional = true;
    if (!optional) ++c.min_args;
    ++most;
    if (word.ends_with("...") || word.ends_with("...]")) unlimited = true;
    if (word.ends_with(']')) optional = false;
  }
  if (unlimited) {
    c.max_args.reset();
  } else {
    c.max_args = most;
  }
  Add(std::move(c));
}

void CommandTable::Add(Command command) {
  commands_.push_back(std::move(command));
}

const Command* CommandTable::Named(std::string_view name) const {
  for (const Command& c : commands_) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

Invocation CommandTable::Find(CommandArgs words) const {
  Invocation inv;
  if (words.empty()) {
    inv.error = "no command given";
    return inv;
  }
  size_t used = 1;
  const Command* c = nullptr;
  if (words.size() >= 2) {
    c = Named(words[0] + " " + words[1]);
    if (c != nullptr) used = 2;
  }
  if (c == nullptr) c = Named(words[0]);
  if (c == nullptr) {
    // A group of subcommands ("serial next", ...) named without a known subcommand.
    std::string group = words[0] + " ";
    std::string subcommands;
    for (const Command& cmd : commands_) {
      if (!cmd.name.starts_with(group)) continue;
      if (!subcommands.empty()) subcommands += ", ";
      subcommands += cmd.name.substr(group.size());
    }
    if (!subcommands.empty()) {
      inv.error = words.size() < 2 ? words[0] + " needs a subcommand: " + subcommands
                                   : "unknown " + words[0] + " subcommand '" + words[1] +
                                         "' (one of " + subcommands + ")";
    } else {
      inv.error = "unknown command '" + words[0] + "' (olm --help lists the commands)";
    }
    return inv;
  }
  inv.args = words.subspan(used);
  if (inv.args.size() < c->min_args || (c->max_args && inv.args.size() > *c->max_args)) {
    inv.error = "usage: " + c->Usage();
    return inv;
  }
  inv.command = c;
  return inv;
}

CommandResult CommandTable::Run(Context& ctx, const Invocation& inv) const {
  CommandResult r = inv.command->run(ctx, inv.args);
  if (r.usage_error()) {
    r.error = inv.command->name + ": " + r.error + " (usage: " + inv.command->Usage() + ")";
  }
  return r;
}

CommandResult CommandTable::Run(Context& ctx, CommandArgs words) const {
  Invocation inv = Find(words);
  if (inv.command == nullptr) return CommandResult::UsageError(std::move(inv.error));
  return Run(ctx, inv);
}

std::optional<int32_t> ParseNumber(std::string_view word) {
  int32_t value = 0;
  const char* end = word.data() + word.size();
  auto [ptr, ec] = std::from_chars(word.data(), end, value);
  if (word.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

CommandResult NotANumber(std::string_view what, std::string_view word) {
  return CommandResult::UsageError(std::string(what) + " must be a whole number, not '" +
                                   std::string(word) + "'");
}

}  // namespace olm
