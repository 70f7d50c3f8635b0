// What olm says about itself: --help for olm and for each command, fitted to a width, and
// the texts of its options, exit statuses and settings. The man pages and the completion
// script are made from the same table and texts (tools/generated_docs.h), so they
// cannot drift from the program.
#pragma once

#include <string>
#include <string_view>

#include "text/help_layout.h"
#include "tools/command_table.h"

namespace olm {

// olm --help.
std::string OlmHelp(const CommandTable& table, size_t width);
// olm COMMAND --help.
std::string CommandHelp(const Command& command, size_t width);
// The command a help request names ("serial next", "query"); null when none.
const Command* CommandForHelp(const CommandTable& table, CommandArgs words);

// olm's own options, exit statuses and settings, for --help and the man page.
inline constexpr HelpItem kOlmOptions[] = {
    {"--log LIST",
     "start the module logs in LIST (comma-separated: data, file, io, status) before the "
     "command runs, keeping the previous ones"},
    {"--help, -h", "this list; olm COMMAND --help tells about one command"},
    {"--version", "the version of olm"},
};
inline constexpr HelpItem kOlmExitStatuses[] = {
    {"0", "the result is non-empty, non-zero or true (search: found)"},
    {"1", "the result is empty, 0 or false (search: nothing found)"},
    {"2", "a usage error, or a setting olm cannot use (an unknown OLM_CODEPAGE)"},
    {"3", "search: the databank was not found"},
    {"4", "search: no answer (the service is not running, or did not answer in time)"},
    {"5", "a write did not land (the file named and why on standard error)"},
    {"6", "the family lacks a setting the command needs (olm init makes a family)"},
    {"7", "init: the root holds a family already (nothing changed)"},
    {"8",
     "postoffice --once: the broker could not be reached or refused this computer (the "
     "broker and why on standard error)"},
    {"130", "ended by SIGINT or SIGTERM"},
};
inline constexpr HelpItem kEnvironment[] = {
    {"OLM_ROOT",
     "the host folder of the family's drives (default $XDG_DATA_HOME/olm, else "
     "~/.local/share/olm)"},
    {"OLM_CODEPAGE", "the code page of family texts and file names: 1250 (default) or 1252"},
    {"OLM_APPDIR", "the program's application folder (default C:\\OLM\\<program>)"},
    {"OLM, TEMP, TMP", "the store's temporary folder when C:\\FileLoc names none"},
};

}  // namespace olm
