// The list of olm's command groups.
#include "tools/commands.h"

namespace olm {

CommandTable OlmCommands() {
  CommandTable table;
  AddFamilyCommands(table);
  AddHostCommands(table);
  AddStoreCommands(table);
  AddMessagingCommands(table);
  AddRegistryCommands(table);
  AddServiceCommands(table);
  return table;
}

}  // namespace olm
