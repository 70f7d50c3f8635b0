// olm commands of the databank store: one per public operation of Data, plus
// `serial list`, which reads a whole serial list through Query.
#include <optional>
#include <string>
#include <vector>

#include "tools/commands.h"

namespace olm {
namespace {

using R = CommandResult;

// A write the store refuses is a usage error here, so whoever runs olm learns that
// nothing was written.
std::optional<CommandResult> Refused(std::string_view key, std::string_view value) {
  // EntryRefusal gives an empty reason for a key and value the store accepts; any other reason
  // stops the command before Data is touched, so the databank stays as it was.
  const std::string_view why = EntryRefusal(key, value);
  if (why.empty()) return std::nullopt;
  return R::UsageError(std::string(why) + ": nothing written");
}

// What a write command gives: nothing when the store's write landed, else the failure
// with the databank's host path and the reason.
CommandResult Written(Context& ctx, std::string_view command, std::string_view databank) {
  // last_write_status describes the write just made, so this must run right after that write and
  // before any other store call.
  const Status& status = ctx.data.last_write_status();
  if (status.ok()) return R::Nothing();
  // The failure names the resolved host path rather than the name given, so the message points at
  // the file the store tried to write.
  return WriteFailedAt(ctx, command, ctx.data.ResolveDatabankPath(databank), status);
}

// Adds a command; one whose first argument is a databank or folder name first makes sure
// the host can hold that name, and says so when it cannot, instead of reporting a
// missing databank.
void Add(CommandTable& t, std::string name, std::string params, std::string help,
         CommandHandler run) {
  // The check is chosen by the first parameter word: "DB" resolves a[0] to a host path first,
  // "FOLDER" takes a[0] as a path already. "NAME", "TEXT" and "" get no check, so `resolve` still
  // answers for a name the host cannot hold.
  if (params.starts_with("DB") || params.starts_with("FOLDER")) {
    // The wrapper owns the moved handler and runs it only after PathProblem returns an empty
    // reason.
    run = [run = std::move(run), folder = params.starts_with("FOLDER")](Context& ctx,
                                                                        CommandArgs a) {
      const std::string path = folder ? a[0] : ctx.data.ResolveDatabankPath(a[0]);
      if (std::string why = ctx.env.PathProblem(path); !why.empty()) {
        return R::UsageError(path + ": the host cannot hold this path (" + why + ")");
      }
      return run(ctx, a);
    };
  }
  t.Add(std::move(name), std::move(params), std::move(help), std::move(run));
}

}  // namespace

void AddStoreCommands(CommandTable& t) {
  t.BeginGroup("Store");
  Add(t, "resolve", "NAME", "the path of a databank name",
      [](Context& ctx, CommandArgs a) { return R::Text(ctx.data.ResolveDatabankPath(a[0])); });
  Add(t, "query", "DB KEY", "the value of KEY",
      [](Context& ctx, CommandArgs a) { return R::Text(ctx.data.Query(a[0], a[1])); });
  Add(t, "set", "DB KEY VALUE", "sets KEY to VALUE (an empty VALUE removes KEY)",
      [](Context& ctx, CommandArgs a) {
        // Refusal comes before Set, so a refused entry never reaches the store and the command
        // says nothing was written.
        if (auto refused = Refused(a[1], a[2])) return *refused;
        ctx.data.Set(a[0], a[1], a[2]);
        return Written(ctx, "set", a[0]);
      });
  Add(t, "remove", "DB KEY", "removes the entry of KEY", [](Context& ctx, CommandArgs a) {
    // A removal carries no value, so only the key is checked against the store's rules.
    if (auto refused = Refused(a[1], {})) return *refused;
    ctx.data.RemoveEntry(a[0], a[1]);
    return Written(ctx, "remove", a[0]);
  });
  Add(t, "find", "DB TEXT", "the key of the last entry whose value holds TEXT",
      [](Context& ctx, CommandArgs a) { return R::Text(ctx.data.FindEntry(a[0], a[1])); });
  Add(t, "create", "DB", "creates a databank with its flag lines", [](Context& ctx, CommandArgs a) {
    ctx.data.CreateDatabank(a[0]);
    return Written(ctx, "create", a[0]);
  });
  Add(t, "delete", "DB", "deletes a databank (or marks it deleted)",
      [](Context& ctx, CommandArgs a) {
        ctx.data.DeleteDatabank(a[0]);
        return Written(ctx, "delete", a[0]);
      });
  Add(t, "line", "DB N", "line N as Key=Value", [](Context& ctx, CommandArgs a) {
    // A bad N gives the NotANumber usage error before the databank is read.
    auto n = ParseNumber(a[1]);
    if (!n) return NotANumber("N", a[1]);
    LineEntry e = ctx.data.QueryByLineNumber(a[0], *n);
    // A line with neither key nor value counts as missing: the text is still "=" but the status is
    // 1, so scripts can tell it apart.
    bool empty = e.Key.empty() && e.Value.empty();
    return R::Text(e.Key + "=" + e.Value).WithStatus(empty ? 1 : 0);
  });
  Add(t, "lines", "DB", "the number of lines", [](Context& ctx, CommandArgs a) {
    return R::Number(ctx.data.NumberOfLines(a[0])).WithStatus(0);
  });

  Add(t, "serial next", "DB BASE", "the first free serial number of BASE",
      [](Context& ctx, CommandArgs a) { return R::Number(ctx.data.NextFreeSerial(a[0], a[1])); });
  Add(t, "serial append", "DB BASE VALUE", "appends VALUE as the next serial",
      [](Context& ctx, CommandArgs a) {
        if (auto refused = Refused(a[1], a[2])) return *refused;
        ctx.data.AppendSerial(a[0], a[1], a[2]);
        return Written(ctx, "serial append", a[0]);
      });
  Add(t, "serial add", "DB BASE VALUE N", "writes VALUE as serial N",
      [](Context& ctx, CommandArgs a) {
        // N is parsed before the refusal check, so a bad N is reported even for an entry the store
        // would refuse.
        auto n = ParseNumber(a[3]);
        if (!n) return NotANumber("N", a[3]);
        // The number is checked first and the entry second; the write happens only when both pass.
        if (auto refused = Refused(a[1], a[2])) return *refused;
        ctx.data.SimpleAddSerial(a[0], a[1], a[2], *n);
        return Written(ctx, "serial add", a[0]);
      });
  Add(t, "serial find", "DB BASE VALUE", "the key of the serial that holds VALUE",
      [](Context& ctx, CommandArgs a) { return R::Text(ctx.data.FindSerial(a[0], a[1], a[2])); });
  Add(t, "serial number", "DB BASE VALUE", "the number of the serial that holds VALUE",
      [](Context& ctx, CommandArgs a) {
        return R::Number(ctx.data.FindSerialNumber(a[0], a[1], a[2]));
      });
  Add(t, "serial remove", "DB BASE VALUE", "removes the serial that holds VALUE",
      [](Context& ctx, CommandArgs a) {
        ctx.data.RemoveSerial(a[0], a[1], a[2]);
        return Written(ctx, "serial remove", a[0]);
      });
  Add(t, "serial remove-number", "DB BASE N", "removes serial N", [](Context& ctx, CommandArgs a) {
    // Serial N is removed only after its number parses.
    auto n = ParseNumber(a[2]);
    if (!n) return NotANumber("N", a[2]);
    ctx.data.RemoveSerialNumber(a[0], a[1], *n);
    return Written(ctx, "serial remove-number", a[0]);
  });
  Add(t, "serial clear", "DB BASE", "removes every serial of BASE",
      [](Context& ctx, CommandArgs a) {
        ctx.data.RemoveAllSerials(a[0], a[1]);
        return Written(ctx, "serial clear", a[0]);
      });
  Add(t, "serial list", "DB BASE", "the values of serials 1 to next-1, one per line",
      [](Context& ctx, CommandArgs a) {
        std::vector<std::string> values;
        // NextFreeSerial is the first free number, so serials 1 to next-1 are read: with next 4
        // the keys are BASE1, BASE2 and BASE3.
        int32_t next = ctx.data.NextFreeSerial(a[0], a[1]);
        for (int32_t n = 1; n < next; ++n) {
          // The key is BASE followed by n in decimal, so BASE "Item" and n 12 read "Item12"; every
          // n gives one line, even where Query's answer is empty.
          values.push_back(ctx.data.Query(a[0], a[1] + std::to_string(n)));
        }
        return R::Lines(values);
      });

  Add(t, "number-after-letters", "TEXT", "the number that follows the leading letters of TEXT",
      [](Context&, CommandArgs a) { return R::Number(Data::NumberAfterLetters(a[0])); });
  Add(t, "free-path", "FOLDER", "FOLDER\\n for the first n at which no file exists",
      [](Context& ctx, CommandArgs a) { return R::Text(ctx.data.FreeNumberedPath(a[0])); });
  // With no parameters there is no argument to check, and no write status is read afterwards.
  Add(t, "clear-caches", "", "empties every databank cache", [](Context& ctx, CommandArgs) {
    ctx.data.ClearAllCaches();
    return R::Nothing();
  });
  Add(t, "drop-cache", "TEXT", "empties the cache slots of a databank path, name or key",
      [](Context& ctx, CommandArgs a) {
        // A path, a databank name or a key may be given; the path check is skipped because the
        // parameter is "TEXT", and the command always returns nothing.
        ctx.data.DropCacheEntries(a[0]);
        return R::Nothing();
      });
}

}  // namespace olm
