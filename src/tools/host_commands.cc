// olm commands of the host layer.
#include "tools/commands.h"

namespace olm {

void AddHostCommands(CommandTable& t) {
  t.BeginGroup("Host");
  t.Add(
      "host-path", "PATH", "the host path of a family path (empty when it names nothing)",
      [](Context& ctx, CommandArgs a) {
        // A path the host cannot hold is said so; a network path simply names nothing.
        if (std::string why = ctx.env.PathProblem(a[0]); !why.empty()) {
          return CommandResult::UsageError(a[0] + ": the host cannot hold this path (" + why + ")");
        }
        return CommandResult::Text(ctx.env.HostPath(a[0]));
      });
}

}  // namespace olm
