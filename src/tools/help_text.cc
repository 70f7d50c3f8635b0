// Help texts fitted to a width.
#include "tools/help_text.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace olm {

std::string OlmHelp(const CommandTable& table, size_t width) {
  // The usage lines are fixed text; only the paragraph below is filled to the width.
  std::string text =
      "usage: olm [--log LIST] COMMAND [ARG...]\n"
      "       olm [--log LIST] batch [FILE]\n"
      "       olm COMMAND --help | olm --version\n\n";
  text += FillText(
              "olm drives a family's databanks, interface files and registry from the "
              "command line: one command per operation. Options of a command (--NAME) may "
              "stand before or among its arguments, or as --NAME=VALUE; \"--\" ends them.",
              width, 0) +
          "\n\nOptions:\n";
  AppendHelpItems(&text, kOlmOptions, width);
  // One table per group, in the order the groups were added; the tool's own first.
  std::vector<std::string> groups = {"olm"};
  // A table group also named "olm" would join the tool's own table rather than get a second one.
  for (const Command& c : table.commands()) {
    if (std::find(groups.begin(), groups.end(), c.group) == groups.end()) {
      groups.push_back(c.group);
    }
  }
  std::vector<std::pair<std::string, std::string>> rows;
  for (const std::string& group : groups) {
    // An empty group name is shown as "Other".
    text += "\n" + (group.empty() ? std::string("Other") : group) + " commands:\n";
    rows.clear();
    // batch and help are not in the table, so they head the olm table by hand.
    if (group == "olm") {
      rows.emplace_back("batch [FILE]",
                        "runs the commands of FILE (or standard input), one per line");
      rows.emplace_back("help [COMMAND]", "this list, or the help of one command");
    }
    for (const Command& c : table.commands()) {
      if (c.group == group) rows.emplace_back(c.Usage(), c.help);
    }
    std::vector<HelpItem> items;
    for (const auto& [usage, help] : rows) items.push_back({usage, help});
    AppendHelpItems(&text, items, width);
  }
  text += "\nExit status:\n";
  AppendHelpItems(&text, kOlmExitStatuses, width);
  text +=
      "\n" + FillText("man olm tells more: the settings, the files and examples.", width, 0) + "\n";
  return text;
}

std::string CommandHelp(const Command& command, size_t width) {
  // Wrapped usage lines are indented 7, the length of "usage: ", so they line up under "olm".
  std::string text = FillText("usage: olm " + command.Usage(), width, 7) + "\n\n";
  std::string help = command.help;
  // The help's first letter is capitalized and a period added, so "makes a family" reads "Makes a
  // family.".
  if (!help.empty()) help[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(help[0])));
  text += FillText(help + ".", width, 0) + "\n";
  if (!command.options.empty()) {
    text += "\nOptions:\n";
    std::vector<std::string> terms;
    for (const OptionSpec& o : command.options) {
      terms.push_back("--" + o.name + (o.value.empty() ? "" : " " + o.value));
    }
    std::vector<HelpItem> items;
    for (size_t i = 0; i < terms.size(); ++i) {
      const OptionSpec& o = command.options[i];
      // required is checked before repeatable, so an option with both flags reads "required".
      items.push_back({terms[i], o.required     ? "required"
                                 : o.repeatable ? "may be given more than once"
                                                : "optional"});
    }
    AppendHelpItems(&text, items, width);
  }
  return text;
}

// Two words are tried first as one two-word name, so help for "entry add" finds that command
// before "entry"; then the first word alone. Empty or unmatched words give nullptr.
const Command* CommandForHelp(const CommandTable& table, CommandArgs words) {
  if (words.empty()) return nullptr;
  if (words.size() >= 2) {
    for (const Command& c : table.commands()) {
      if (c.name == words[0] + " " + words[1]) return &c;
    }
  }
  for (const Command& c : table.commands()) {
    if (c.name == words[0]) return &c;
  }
  return nullptr;
}

}  // namespace olm
