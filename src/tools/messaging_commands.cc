// olm commands of the messaging layer: interface file paths, the log writer, entries,
// receiving, sending and control messages. The current source lives in the context, so
// in a batch it carries from a receive to the sends after it.
#include "tools/commands.h"

namespace olm {
namespace {

using R = CommandResult;

}  // namespace

// Registers the messaging commands under the group "Messaging". Each handler works through the one
// shared context's file and io modules, so state such as the current source carries from line to
// line in a batch.
void AddMessagingCommands(CommandTable& t) {
  t.BeginGroup("Messaging");
  t.Add("interface-path", "NAME", "the path of an interface file name",
        [](Context& ctx, CommandArgs a) { return R::Text(ctx.file.ResolveInterfacePath(a[0])); });
  t.Add("log", "NAME MESSAGE", "appends a time-stamped line to the log NAME",
        [](Context& ctx, CommandArgs a) {
          ctx.file.WriteLog(a[0], a[1]);
          return R::Nothing();
        });
  t.Add("entry write", "PATH TEXT", "appends an entry to an interface file",
        [](Context& ctx, CommandArgs a) {
          // A failed write is reported against the resolved interface path rather than the name as
          // given, so the message shows the file that was actually aimed at.
          if (Status s = ctx.file.WriteEntry(a[0], a[1]); !s.ok()) {
            return WriteFailedAt(ctx, "entry write", ctx.file.ResolveInterfacePath(a[0]), s);
          }
          return R::Nothing();
        });
  t.Add("entry read", "PATH", "the text of the top entry",
        [](Context& ctx, CommandArgs a) { return R::Text(ctx.file.ReadEntry(a[0])); });
  t.Add("entry delete", "PATH", "removes the top entry", [](Context& ctx, CommandArgs a) {
    // False from DeleteTopEntry is not an error by itself; the checks below tell a missing or
    // empty file, where there was nothing to remove, from one where the removal failed.
    if (ctx.file.DeleteTopEntry(a[0])) return R::Nothing();
    // Nothing removed: fine for an empty file, a failed write for one that holds entries.
    const std::string path = ctx.file.ResolveInterfacePath(a[0]);
    // No stat info means the file does not exist, which falls through to the final Nothing just
    // like an empty file.
    const auto info = ctx.env.Stat(path);
    if (info && info->is_folder) {
      return R::WriteFailed("entry delete", ctx.env.HostPath(path),
                            Status::Error("", "it is a folder"));
    }
    // A file with bytes in it whose top entry stayed means the removal failed. For example, a
    // 40-byte file with false from DeleteTopEntry gives a write failure.
    if (info && info->length > 0) {
      return R::WriteFailed("entry delete", ctx.env.HostPath(path),
                            Status::Error("", "the top entry could not be taken out"));
    }
    return R::Nothing();
  });
  t.AddWithOptions(
      "receive", "[--source] APP [TYPE]",
      "takes the next message of APP (TYPE 0: interface, 1: outbox); --source prints its "
      "sender first",
      [](Context& ctx, const CommandCall& call) {
        // TYPE is 0 (interface) when only APP is given. A TYPE that is not a number stops the
        // command before any message is taken.
        int type = 0;
        if (call.args.size() > 1) {
          auto n = ParseNumber(call.args[1]);
          if (!n) return NotANumber("TYPE", call.args[1]);
          type = *n;
        }
        std::string message = ctx.io.ReceiveMessage(call.args[0], type);
        R r = R::Text(std::move(message));
        // The source is read after ReceiveMessage because the receive is what sets it. With
        // --source, the output is that source and a newline, followed by the message.
        if (call.Flag("source")) r.output.insert(0, ctx.io.current_source() + "\n");
        return r;
      });
  t.AddWithOptions("send", "[--from SRC] TO TEXT",
                   "sends TEXT through the post office to computer TO (empty or 0.0.0.0: this one)",
                   [](Context& ctx, const CommandCall& call) {
                     // Without --from, an empty source goes to SendMessage.
                     std::string source = call.Value("from").value_or("");
                     if (Status s = ctx.io.SendMessage(source, call.args[0], call.args[1]);
                         !s.ok()) {
                       // A failed send is reported against the post office input, the file the
                       // message was to be written to.
                       return WriteFailedAt(ctx, "send", ctx.io.PostOfficeInput(), s);
                     }
                     return R::Nothing();
                   });
  t.AddWithOptions("control", "[--from SRC] [--app APP] COMMAND [PARAMETER]",
                   "sends control command 1 to 9 (\"Shell: ...\") to this computer",
                   [](Context& ctx, const CommandCall& call) {
                     auto command = ParseNumber(call.args[0]);
                     // A COMMAND that is not a number ends here, before anything is converted. A
                     // missing --app, --from or PARAMETER is passed on as an empty string.
                     if (!command) return NotANumber("COMMAND", call.args[0]);
                     std::string source = call.Value("from").value_or("");
                     ctx.io.ConvertControlCommand(call.Value("app").value_or(""), source, *command,
                                                  call.args.size() > 1 ? call.args[1] : "");
                     return R::Nothing();
                   });
}

}  // namespace olm
