// The man pages olm(1) and trawlix(1) and the bash completion of olm, made from the
// command table and the help texts at build time (olm_docgen), so that they name every
// command, option and exit status the programs have, and nothing else.
#pragma once

#include <string>
#include <string_view>

#include "tools/command_table.h"

namespace olm {

std::string OlmManPage(const CommandTable& table, std::string_view version);
std::string TrawlixManPage(std::string_view version);
// A bash completion script for olm: commands, subcommands, each command's options, and
// the databank names of "C:\FileLoc" for a DB argument.
std::string OlmBashCompletion(const CommandTable& table);

}  // namespace olm
