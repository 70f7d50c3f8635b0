// The command groups of olm. Each group registers its commands in a file of its own;
// a new group adds one function here and one call in OlmCommands.
#pragma once

#include "tools/command_table.h"

namespace olm {

// host-path: the host layer's mapping of family paths.
void AddHostCommands(CommandTable& table);
// The databank store: resolve, query, set, ..., and the serial subcommands.
void AddStoreCommands(CommandTable& table);
// Interface files and messages: interface-path, log, entry ..., receive, send, control.
void AddMessagingCommands(CommandTable& table);
// The registry: status-path, register, info, running, ensure-running, pulse, mendwell, ...
void AddRegistryCommands(CommandTable& table);
// Around the search service: search, postoffice.
void AddServiceCommands(CommandTable& table);

// The family as a whole: init, status.
void AddFamilyCommands(CommandTable& table);

// Every command of olm, in the order --help lists them.
CommandTable OlmCommands();

}  // namespace olm
