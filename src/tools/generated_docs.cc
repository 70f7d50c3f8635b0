// Man pages in roff and the bash completion script.
#include "tools/generated_docs.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "service/service_usage.h"
#include "tools/help_text.h"

namespace olm {

namespace {

// A text as roff reads it literally: backslashes and minus signs escaped, and a line
// that would begin with a control character protected.
std::string Roff(std::string_view text) {
  // Each backslash becomes "\e" and each minus "\-", so "C:\Temp" prints as written and "--json"
  // prints with minus signs. Afterwards a leading '.' or '\'' gets "\&" in front; an escaped
  // backslash at the start already begins with '\' and needs none.
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// Each item becomes a tagged paragraph: .TP, then its term in bold on the next line, then its
// text.
void Items(std::string* out, std::span<const HelpItem> items) {
  for (const HelpItem& item : items) {
    *out += ".TP\n.B " + Roff(item.term) + "\n" + Roff(item.text) + "\n";
  }
}

// .TH gets section 1, an empty date, "olm VERSION" as source and "User Commands" as the manual;
// the NAME line joins name and summary with an escaped dash.
std::string Header(std::string_view name, std::string_view version, std::string_view summary) {
  return ".TH " + Roff(std::string(name)) + " 1 \"\" \"olm " + std::string(version) +
         "\" \"User Commands\"\n.SH NAME\n" + std::string(name) + " \\- " + Roff(summary) + "\n";
}

}  // namespace

std::string OlmManPage(const CommandTable& table, std::string_view version) {
  std::string m = Header("olm", version, "the command-line tool of an OLM family");
  m += ".SH SYNOPSIS\n.B olm\n[\\fB\\-\\-log\\fR \\fILIST\\fR] \\fICOMMAND\\fR [\\fIARG\\fR...]\n"
       ".br\n.B olm\n[\\fB\\-\\-log\\fR \\fILIST\\fR] \\fBbatch\\fR [\\fIFILE\\fR]\n"
       ".br\n.B olm\n\\fICOMMAND\\fR \\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n"
       ".SH DESCRIPTION\n"
       "The programs of a family share databanks (key/value text files), interface files (file "
       "queues) and a registry of running programs (the STATUS databank) under Windows-style "
       "paths such as C:\\eFileLoc, which map to folders under \\fBOLM_ROOT\\fR.\n"
       ".B olm\nruns one operation of the family per command, or many in one process with "
       "\\fBbatch\\fR. A result is printed followed by one line feed.\n"
       ".PP\nMake a family with \\fBolm init\\fR, start the search service with "
       "\\fBtrawlix\\fR(1), search with \\fBolm search\\fR, look at it with \\fBolm status\\fR.\n"
       ".SH OPTIONS\n";
  Items(&m, kOlmOptions);
  // Groups in the order their first command appears in the table, each listed once.
  std::vector<std::string> groups;
  for (const Command& c : table.commands()) {
    if (std::find(groups.begin(), groups.end(), c.group) == groups.end()) {
      groups.push_back(c.group);
    }
  }
  // batch and help are not in the table, so they are written here by hand, ahead of the groups.
  m += ".SH COMMANDS\n.TP\n.B batch [FILE]\nruns the commands of FILE (or standard input), one "
       "per line, in one process; quotes group words, lines that begin with # are skipped\n"
       ".TP\n.B help [COMMAND]\nthe list of commands, or the help of one command\n";
  for (const std::string& group : groups) {
    // A command with an empty group falls under "Other"; within a group the commands keep table
    // order.
    m += ".SS " + Roff(group.empty() ? "Other" : group) + "\n";
    for (const Command& c : table.commands()) {
      if (c.group == group) m += ".TP\n.B " + Roff(c.Usage()) + "\n" + Roff(c.help) + "\n";
    }
  }
  m += ".SH EXIT STATUS\n";
  Items(&m, kOlmExitStatuses);
  m += ".SH ENVIRONMENT\n";
  Items(&m, kEnvironment);
  m += ".SH FILES\n.TP\n.B $OLM_ROOT/drive_c\ndrive C: of the family (drive X: is "
       "$OLM_ROOT/dosdevices/x: when that exists, else $OLM_ROOT/drive_x; Z: is /)\n"
       ".TP\n.B C:\\eFileLoc\nthe databank that names the family's files\n"
       ".TP\n.B C:\\eOLM\\e<program>\nthe application folder: the module logs "
       "(Database_IO.log, TLP_use.log, Console_use.log, STATUS.log)\n"
       ".SH EXAMPLES\n.nf\nolm init \\-\\-local\\-id 10.0.0.1\n"
       "olm set 'C:\\eShop\\ePrices' Apple 1.20\nolm query 'C:\\eShop\\ePrices' Apple\n"
       "olm search \\-\\-json 'C:\\eShop\\ePrices' apple\nolm status \\-\\-json\n.fi\n"
       ".SH SEE ALSO\n\\fBtrawlix\\fR(1)\n";
  return m;
}

// Built from the help texts alone, since trawlix has no command table.
std::string TrawlixManPage(std::string_view version) {
  std::string m = Header("trawlix", version, "the databank searching service of an OLM family");
  m += ".SH SYNOPSIS\n.B trawlix\n[\\fB\\-\\-terminal\\fR | \\fB\\-\\-headless\\fR]\n"
       ".SH DESCRIPTION\n" +
       Roff(kTrawlixSummary) +
       "\n.PP\nRequests come as entries of the interface file named under \"Trawlix "
       "interface\" in C:\\eFileLoc; \\fBolm search\\fR writes one and waits for the answer. "
       "SIGINT or SIGTERM closes the service: it registers as no longer running and exits 0. "
       "It holds a lock beside the STATUS databank while it runs, so a second service on the "
       "family, and a flag left behind by one that was killed, are told.\n"
       ".SH OPTIONS\n";
  Items(&m, kTrawlixOptions);
  m += ".SH EXIT STATUS\n";
  Items(&m, kTrawlixExitStatuses);
  m += ".SH ENVIRONMENT\n";
  Items(&m, kEnvironment);
  m += ".SH SEE ALSO\n\\fBolm\\fR(1)\n";
  return m;
}

std::string OlmBashCompletion(const CommandTable& table) {
  // The first words, the subcommands of each group and the options of each command.
  std::vector<std::string> firsts = {"batch", "help"};
  std::map<std::string, std::vector<std::string>> subcommands;
  std::map<std::string, std::string> options;  // command name: its option words
  std::set<std::string> takes_databank;
  for (const Command& c : table.commands()) {
    // A two-word name such as "entry add" gives the first word "entry" and the subcommand "add"; a
    // one-word name gives no subcommand.
    const size_t space = c.name.find(' ');
    const std::string first = c.name.substr(0, space);
    if (std::find(firsts.begin(), firsts.end(), first) == firsts.end()) firsts.push_back(first);
    if (space != std::string::npos) subcommands[first].push_back(c.name.substr(space + 1));
    // Every command offers --help besides its own options; the map key is the full name, so "entry
    // add" and "entry" keep separate lists.
    std::string words = "--help";
    for (const OptionSpec& o : c.options) words += " --" + o.name;
    options[c.name] = words;
    // Any params text containing "DB" or "DATABANK" marks the command for databank completion.
    if (c.params.find("DB") != std::string::npos ||
        c.params.find("DATABANK") != std::string::npos) {
      takes_databank.insert(c.name);
    }
  }
  auto joined = [](const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
  };
  // The script first skips olm's own options, --log also consuming its value; if the cursor then
  // sits on the command word it completes the first words, or olm's options when the word starts
  // with '-'.
  std::string s =
      "# bash completion for olm, made from its command table.\n"
      "_olm() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} i=1 name\n"
      "  # olm's own options come first.\n"
      "  while [ $i -lt $COMP_CWORD ] && [[ ${COMP_WORDS[i]} == -* ]]; do\n"
      "    [ \"${COMP_WORDS[i]}\" = --log ] && i=$((i + 1))\n"
      "    i=$((i + 1))\n"
      "  done\n"
      "  if [ $i -eq $COMP_CWORD ]; then\n"
      "    if [[ $cur == -* ]]; then\n"
      "      COMPREPLY=($(compgen -W '--log --help --version' -- \"$cur\"))\n"
      "    else\n"
      "      COMPREPLY=($(compgen -W '" +
      joined(firsts) +
      "' -- \"$cur\"))\n"
      "    fi\n"
      "    return\n"
      "  fi\n"
      "  name=${COMP_WORDS[i]}\n"
      "  case $name in\n";
  // std::map yields the groups in alphabetical order. For a group the script completes the
  // subcommand when the cursor is on the next word, and otherwise widens name to both words so the
  // option and databank cases match the full command name.
  for (const auto& [group, subs] : subcommands) {
    s += "    " + group + ")\n      if [ $((i + 1)) -eq $COMP_CWORD ]; then\n" +
         "        COMPREPLY=($(compgen -W '" + joined(subs) + "' -- \"$cur\"))\n" +
         "        return\n      fi\n      name=\"$name ${COMP_WORDS[i + 1]}\"\n      ;;\n";
  }
  s += "  esac\n  if [[ $cur == -* ]]; then\n    case $name in\n";
  for (const auto& [name, words] : options) {
    // Names are quoted in the case patterns because two-word names hold a space.
    s += "      '" + name + "') COMPREPLY=($(compgen -W '" + words + "' -- \"$cur\")) ;;\n";
  }
  s += "    esac\n    return\n  fi\n  case $name in\n    ";
  std::string names;
  // The databank commands are joined as 'a'|'b' into one case pattern.
  for (const std::string& name : takes_databank) names += (names.empty() ? "'" : "|'") + name + "'";
  // Databank names are the keys of C:\FileLoc: one olm lines call gives the count, then one batch
  // runs a line command per number; sed prints only lines holding '=', cut before the spaces and
  // '=' that end the key.
  s += names +
       ")\n"
       "      # Databank names: the keys of C:\\FileLoc, cheap to read in one command.\n"
       "      local IFS=$'\\n' keys n k\n"
       "      n=$(olm lines 'C:\\FileLoc' 2>/dev/null) || n=0\n"
       "      keys=$(for ((k = 1; k <= n; k++)); do echo \"line 'C:\\FileLoc' $k\"; done |\n"
       "        olm batch 2>/dev/null | sed -n 's/ *=.*//p')\n"
       "      COMPREPLY=($(compgen -W \"$keys\" -- \"$cur\"))\n"
       "      ;;\n"
       "  esac\n"
       "}\n"
       "complete -F _olm olm\n";
  return s;
}

}  // namespace olm
