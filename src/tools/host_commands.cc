// olm commands of the host layer.
#include "tools/commands.h"

namespace olm {

void AddHostCommands(CommandTable& t) {
  t.BeginGroup("Host");
  t.Add("host-path", "PATH", "the host path of a family path (empty when it names nothing)",
        [](Context& ctx, CommandArgs a) { return CommandResult::Text(ctx.env.HostPath(a[0])); });
}

}  // namespace olm
