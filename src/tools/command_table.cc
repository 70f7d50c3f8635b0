// The command table's look-up, argument counting and result rules.
#include "tools/command_table.h"

#include <charconv>
#include <cstring>

namespace olm {

// The status is chosen before the text is moved away. The LF is appended even to an empty text, so
// Text("") prints "\n" with status 1.
CommandResult CommandResult::Text(std::string text) {
  CommandResult r;
  r.status = text.empty() ? 1 : 0;
  r.output = std::move(text);
  r.output += '\n';
  return r;
}

// For example, -3 prints "-3\n" with status 0, and 0 prints "0\n" with status 1.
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

// Every line gets its LF, empty ones included. The status follows only the number of lines, so
// {"a", ""} prints "a\n\n" with status 0, while {} prints nothing with status 1.
CommandResult CommandResult::Lines(const std::vector<std::string>& lines) {
  CommandResult r;
  r.status = lines.empty() ? 1 : 0;
  for (const std::string& line : lines) {
    r.output += line;
    r.output += '\n';
  }
  return r;
}

// The reason is strerror of the status's error number when it is nonzero; otherwise it is the
// status's own text.
CommandResult CommandResult::WriteFailed(std::string_view command, std::string_view host_path,
                                         const Status& why) {
  CommandResult r;
  r.status = kWriteFailedStatus;
  // The reason without the status's own context, which names the family path.
  std::string reason = why.error_number() != 0 ? std::strerror(why.error_number()) : why.ToString();
  if (reason.starts_with(": ")) reason.erase(0, 2);  // a failure told without a context
  r.error.append(command).append(": cannot write ").append(host_path).append(": ").append(reason);
  return r;
}

// The shown path falls back to the family path itself when HostPath gives an empty string.
CommandResult WriteFailedAt(Context& ctx, std::string_view command, std::string_view family_path,
                            const Status& why) {
  const std::string host = ctx.env.HostPath(family_path);
  const std::string shown = host.empty() ? std::string(family_path) : host;
  // The missing-root check comes before the given reason is used, so a family that does not exist
  // at all replaces whatever the write reported.
  if (!ctx.env.Stat("C:\\")) {
    std::string root = ctx.env.HostPath("C:\\");
    // This keeps the host path of "C:\" up to its last '/'. If there is no '/', rfind gives npos
    // and substr keeps the whole string.
    root = root.substr(0, root.rfind('/'));
    return CommandResult::WriteFailed(
        command, shown,
        Status::Error("", "there is no family here: " + root +
                              " does not exist (OLM_ROOT names the family's folder; olm init "
                              "makes a family)"));
  }
  return CommandResult::WriteFailed(command, shown, why);
}

// The status is kUsageStatus and the usage flag is set. CommandTable::Run later adds the command's
// name and usage to a handler's usage error.
CommandResult CommandResult::UsageError(std::string message) {
  CommandResult r;
  r.status = kUsageStatus;
  r.usage = true;
  r.error = std::move(message);
  return r;
}

namespace {

// Only one leading "--" is removed, so "source" and "--source" name the same option.
std::string_view OptionName(std::string_view name) {
  if (name.starts_with("--")) name.remove_prefix(2);
  return name;
}

// Reads a command's usage: its options and how many positional arguments it takes.
void ReadParams(Command* c) {
  // most counts every positional word for max_args. optional stays true from a word that opens '['
  // until a word that ends with ']', so both words of "[C D]" are optional.
  size_t most = 0;
  bool unlimited = false;
  bool optional = false;
  OptionSpec* pending = nullptr;  // an option whose value placeholder comes next
  std::string_view rest = c->params;
  // The usage is split on single spaces; runs of spaces give empty words, which are skipped.
  while (!rest.empty()) {
    size_t end = rest.find(' ');
    std::string_view word = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (word.empty()) continue;
    if (word.starts_with('[')) optional = true;
    // "A...", "[A...]" and "[--peer ROOT]..." repeat; the bare word drops the marks.
    const bool repeat = word.ends_with("...") || word.ends_with("...]");
    // The marks are stripped in this order so that both layouts reduce to a bare name: "[A...]"
    // becomes "A...]", then "A...", then "A"; "ROOT]..." becomes "ROOT]", then "ROOT".
    std::string_view bare = word;
    while (!bare.empty() && bare.front() == '[') bare.remove_prefix(1);
    if (bare.ends_with("...")) bare.remove_suffix(3);
    while (!bare.empty() && bare.back() == ']') bare.remove_suffix(1);
    if (bare.ends_with("...")) bare.remove_suffix(3);
    // This word is the placeholder of the option just read. Its own "..." makes the option
    // repeatable, so "[--peer ROOT]..." marks --peer as repeatable.
    if (pending != nullptr) {
      pending->value = bare;
      pending->repeatable = repeat;
      pending = nullptr;
    } else if (bare.starts_with("--")) {
      OptionSpec& o = c->options.emplace_back();
      o.name = OptionName(bare);
      o.required = !optional;
      o.repeatable = repeat;
      // "[--source]" and "[--once]..." close their bracket: a flag. Otherwise the next
      // word is the value's placeholder.
      if (!optional || !(word.ends_with(']') || word.ends_with("]..."))) pending = &o;
    } else {
      // A positional word inside brackets raises only the maximum.
      if (!optional) ++c->min_args;
      ++most;
      if (repeat) unlimited = true;
    }
    // The bracket closes after the word itself has been counted as optional.
    if (word.ends_with(']') || word.ends_with("]...")) optional = false;
  }
  // Examples: "A [B] [C D]" gives min 1 and max 4; "A [REST...]" gives min 1 and no max.
  if (unlimited) {
    c->max_args.reset();
  } else {
    c->max_args = most;
  }
}

}  // namespace

// Any entry with this name counts, whatever its value, so an option given with a value also
// answers true here.
bool CommandCall::Flag(std::string_view name) const {
  name = OptionName(name);
  for (const auto& [n, v] : options) {
    if (n == name) return true;
  }
  return false;
}

// The whole list is scanned and each match overwrites the one before, so the last value given
// wins.
std::optional<std::string> CommandCall::Value(std::string_view name) const {
  name = OptionName(name);
  std::optional<std::string> value;
  for (const auto& [n, v] : options) {
    if (n == name) value = v;
  }
  return value;
}

std::vector<std::string> CommandCall::Values(std::string_view name) const {
  name = OptionName(name);
  std::vector<std::string> values;
  for (const auto& [n, v] : options) {
    if (n == name) values.push_back(v);
  }
  return values;
}

void CommandCall::Note(std::string_view line) const {
  if (notes) notes(line);
}

void CommandCall::Print(std::string_view bytes) const {
  if (sink) sink(bytes);
}

// The name is compared as stored, without "--". The first match is returned.
const OptionSpec* Command::Option(std::string_view option) const {
  for (const OptionSpec& o : options) {
    if (o.name == option) return &o;
  }
  return nullptr;
}

// The adapter passes only the positional arguments to the handler. ReadParams still runs on
// params, so any options declared there are still parsed and checked.
void CommandTable::Add(std::string name, std::string params, std::string help, CommandHandler run) {
  AddWithOptions(std::move(name), std::move(params), std::move(help),
                 [run = std::move(run)](Context& ctx, const CommandCall& call) {
                   return run(ctx, call.args);
                 });
}

void CommandTable::AddWithOptions(std::string name, std::string params, std::string help,
                                  CallHandler run) {
  Command c;
  c.name = std::move(name);
  c.params = std::move(params);
  c.help = std::move(help);
  c.run = std::move(run);
  ReadParams(&c);
  Add(std::move(c));
}

// A command with no group of its own takes the group named by the latest BeginGroup. This overload
// does not call ReadParams, so min_args, max_args and options must already be filled in.
void CommandTable::Add(Command command) {
  if (command.group.empty()) command.group = group_;
  commands_.push_back(std::move(command));
}

// The first command with this exact name wins; a later command of the same name is never found.
const Command* CommandTable::Named(std::string_view name) const {
  for (const Command& c : commands_) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

namespace {

// Splits the words after the command's name into options and positional arguments. A
// command without declared options takes every word as it stands, so a value that
// begins with "--" needs no escape there. "--" ends the options.
bool SplitOptions(const Command& c, CommandArgs words, Invocation* inv) {
  // With no declared options, every word is treated as positional from the start.
  bool options_end = c.options.empty();
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A word without "--" is positional even between options, so "App --source" works. A
    // single-dash word such as "-x" is positional too.
    if (options_end || !word.starts_with("--")) {
      inv->args.push_back(word);
      continue;
    }
    if (word == "--") {
      options_end = true;
      continue;
    }
    std::string_view name = std::string_view(word).substr(2);
    std::optional<std::string> value;
    // "--from=" yields a value that is present but empty.
    if (size_t eq = name.find('='); eq != std::string_view::npos) {
      value = std::string(name.substr(eq + 1));
      name = name.substr(0, eq);
    }
    const OptionSpec* o = c.Option(name);
    if (o == nullptr) {
      inv->error = "unknown option '--" + std::string(name) + "'";
      return false;
    }
    // A flag is stored with an empty value.
    if (o->value.empty()) {
      if (value) {
        inv->error = "--" + o->name + " takes no value";
        return false;
      }
      value.emplace();
    } else if (!value) {
      // The next word is taken as the value even when it begins with "--".
      if (i + 1 == words.size()) {
        inv->error = "--" + o->name + " needs " + o->value;
        return false;
      }
      value = words[++i];
    }
    if (!o->repeatable) {
      for (const auto& given : inv->options) {
        if (given.first == o->name) {
          inv->error = "--" + o->name + " given twice";
          return false;
        }
      }
    }
    inv->options.emplace_back(o->name, std::move(*value));
  }
  // Required options are checked only after every word has been read, so their position on the
  // line does not matter.
  for (const OptionSpec& o : c.options) {
    if (!o.required) continue;
    bool given = false;
    for (const auto& g : inv->options) given = given || g.first == o.name;
    if (!given) {
      inv->error = "--" + o.name + " is required";
      return false;
    }
  }
  return true;
}

}  // namespace

// Example: for "grp go x", "grp go" is found first, used becomes 2, and "x" is the only argument.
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
  // Errors from the option split gain the command's name and its usage.
  if (!SplitOptions(*c, words.subspan(used), &inv)) {
    inv.error = c->name + ": " + inv.error + " (usage: " + c->Usage() + ")";
    return inv;
  }
  // Arguments are counted only after the options have been removed. A wrong count reports just the
  // usage.
  if (inv.args.size() < c->min_args || (c->max_args && inv.args.size() > *c->max_args)) {
    inv.error = "usage: " + c->Usage();
    return inv;
  }
  inv.command = c;
  return inv;
}

// Without a sink, streamed collects whatever the handler prints. The capturing lambda lives only
// in the local call, so its reference stays valid for the whole run.
CommandResult CommandTable::Run(Context& ctx, const Invocation& inv, OutputSink sink,
                                OutputSink notes) const {
  std::string streamed;
  CommandCall call;
  call.notes = std::move(notes);
  call.args = inv.args;
  call.options = inv.options;
  call.sink =
      sink ? std::move(sink) : OutputSink([&streamed](std::string_view b) { streamed.append(b); });
  CommandResult r = inv.command->run(ctx, call);
  // Only results flagged as usage errors are prefixed, for example "num: N must be a whole number,
  // not '7e' (usage: num N)". A status of 2 without the flag is left as it is.
  if (r.usage_error()) {
    r.error = inv.command->name + ": " + r.error + " (usage: " + inv.command->Usage() + ")";
  }
  // Streamed bytes go in front of the result's own output, for example "123" followed by "done\n".
  if (!streamed.empty()) r.output.insert(0, streamed);
  return r;
}

// Find's error is already complete, so it is passed on unchanged. Notes are dropped because none
// are given here.
CommandResult CommandTable::Run(Context& ctx, CommandArgs words, OutputSink sink) const {
  Invocation inv = Find(words);
  if (inv.command == nullptr) return CommandResult::UsageError(std::move(inv.error));
  return Run(ctx, inv, std::move(sink));
}

// from_chars accepts a leading '-' but not '+' or blanks. An out-of-range value sets ec, and ptr
// != end rejects trailing text such as "1x", or "0x10" stopped at 'x'. A lone "-" fails to parse.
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
