// olm commands of the messaging layer: interface file paths, the log writer, entries,
// receiving, sending and control messages.
#include "tools/commands.h"

namespace olm {
namespace {

using R = CommandResult;

}  // namespace

void AddMessagingCommands(CommandTable& t) {
  t.Add("interface-path", "NAME", "the path of an interface file name",
        [](Context& ctx, CommandArgs a) { return R::Text(ctx.file.ResolveInterfacePath(a[0])); });
  t.Add("log", "NAME MESSAGE", "appends a time-stamped line to the log NAME",
        [](Context& ctx, CommandArgs a) {
          ctx.file.WriteLog(a[0], a[1]);
          return R::Nothing();
        });
}

}  // namespace olm
