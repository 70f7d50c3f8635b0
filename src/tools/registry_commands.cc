// olm commands of the registry: one per public operation of the module STATUS, and
// `mendwell`, the stand-in for the family's repair program of the STATUS databank.
//
// A command whose wait was ended by SIGINT or SIGTERM (the size guard's wait for the
// repair, ensure-running's wait, register's retry) prints nothing and exits 130; what it
// waited for has been said on standard error.
#include <string>

#include "registry/registry.h"
#include "tools/commands.h"

namespace olm {
namespace {

using R = CommandResult;

constexpr int kNormalWindow = 1;  // the window state when none is given

// Runs a registry operation and turns a close during one of its waits into the
// interrupted status, whatever the operation yielded.
CommandHandler Waiting(CommandHandler run) {
  return [run = std::move(run)](Context& ctx, CommandArgs a) {
    R r = run(ctx, a);
    if (ctx.env.window().CloseRequested()) return R::Nothing().WithStatus(kInterruptedStatus);
    return r;
  };
}

// The window state argument: optional, a whole number.
std::optional<int32_t> WindowState(CommandArgs a, R* error) {
  if (a.size() < 2) return kNormalWindow;
  auto n = ParseNumber(a[1]);
  if (!n) *error = NotANumber("STATE", a[1]);
  return n;
}

// The command line that starts this program as the repair program: its registered path
// (quoted when it holds a blank) and the command word.
std::string MendwellCommandLine(Env& env) {
  std::string program = env.ApplicationFolder() + "\\" + env.ProgramName() + ".EXE";
  if (program.find_first_of(" \t") != std::string::npos) program = "\"" + program + "\"";
  return program + " mendwell";
}

R Mendwell(Context& ctx) {
  Registry& status = ctx.registry;
  // The guard would start the repair program, which is this very command.
  status.set_size_guard_on(false);
  status.RegisterApplication("Mendwell");
  if (ctx.env.window().CloseRequested()) return R::Nothing();
  // So that a size guard can start this stand-in, its path entry is the command line
  // that runs it.
  ctx.data.Set(status.status_path(), "Mendwell path", MendwellCommandLine(ctx.env));
  StatusRepair report;
  const bool rewritten = status.RepairStatusDatabank(&report);
  status.UnregisterApplication("Mendwell");
  auto info = ctx.env.Stat(status.status_path());
  const bool small = !info || info->length < kStatusWaitLimit;
  return R::Nothing().WithStatus(rewritten && small ? 0 : 1);
}

}  // namespace

void AddRegistryCommands(CommandTable& t) {
  t.BeginGroup("Registry");
  t.Add("status-path", "", "locates the STATUS databank (with its size guard) and prints its path",
        Waiting([](Context& ctx, CommandArgs) {
          ctx.registry.LocateStatusDatabank();
          return R::Text(ctx.registry.status_path());
        }));
  t.Add("register", "APP", "registers APP as running from this program",
        Waiting([](Context& ctx, CommandArgs a) {
          ctx.registry.RegisterApplication(a[0]);
          return R::Nothing();
        }));
  t.Add("unregister", "APP", "registers APP as no longer running",
        Waiting([](Context& ctx, CommandArgs a) {
          ctx.registry.UnregisterApplication(a[0]);
          return R::Nothing();
        }));
  t.Add("info", "APP NAME [VALUE]", "publishes VALUE as APP's information NAME, or prints it",
        Waiting([](Context& ctx, CommandArgs a) {
          if (a.size() == 2) return R::Text(ctx.registry.RetrieveInfo(a[0], a[1]));
          ctx.registry.RegisterInfo(a[0], a[1], a[2]);
          return R::Nothing();
        }));
  t.Add(
      "run-date", "APP", "the date of APP's last registration",
      Waiting([](Context& ctx, CommandArgs a) { return R::Text(ctx.registry.GetRunDate(a[0])); }));
  t.Add(
      "run-time", "APP", "the time of APP's last registration",
      Waiting([](Context& ctx, CommandArgs a) { return R::Text(ctx.registry.GetRunTime(a[0])); }));
  t.Add(
      "run-path", "APP", "the recorded path (command line) of APP",
      Waiting([](Context& ctx, CommandArgs a) { return R::Text(ctx.registry.GetRunPath(a[0])); }));
  t.Add(
      "installed", "APP", "True when a path is recorded for APP",
      Waiting([](Context& ctx, CommandArgs a) { return R::Bool(ctx.registry.IsInstalled(a[0])); }));
  t.Add("running", "APP", "True when APP's running flag reads YES",
        Waiting([](Context& ctx, CommandArgs a) { return R::Bool(ctx.registry.IsRunning(a[0])); }));
  t.Add("run", "APP [STATE]", "starts APP's recorded command line (window state, default 1)",
        Waiting([](Context& ctx, CommandArgs a) {
          R error;
          auto state = WindowState(a, &error);
          if (!state) return error;
          ctx.registry.RunApplication(a[0], *state);
          return R::Nothing();
        }));
  t.Add("ensure-running", "APP [STATE]",
        "starts APP unless it runs, and waits until it reports running",
        Waiting([](Context& ctx, CommandArgs a) {
          R error;
          auto state = WindowState(a, &error);
          if (!state) return error;
          ctx.registry.EnsureRunning(a[0], *state);
          return R::Nothing();
        }));
  t.Add("local-id", "", "this computer's ID",
        Waiting([](Context& ctx, CommandArgs) { return R::Text(ctx.registry.GetLocalID()); }));
  t.Add("pulse", "", "the polling pulse in milliseconds",
        Waiting([](Context& ctx, CommandArgs) { return R::Number(ctx.registry.GetPulse()); }));
  t.Add("mendwell", "",
        "repairs the STATUS databank as the family's repair program Mendwell (exit 1 when it "
        "stays at 51200 bytes or more)",
        Waiting([](Context& ctx, CommandArgs) { return Mendwell(ctx); }));
}

}  // namespace olm
