// Start-up, the event loop and shutdown of the service.
#include "service/service_program.h"

#include "context/journal_notes.h"
#include "platform/window_loop.h"
#include "registry/run_lock.h"
#include "service/context_links.h"
#include "service/service_texts.h"

namespace olm {

std::unique_ptr<FileLock> StartService(Context& ctx, Trawlix& service, std::string* why) {
  ctx.file.StartInterfaceLog(/*keep_previous=*/false);
  ctx.registry.set_local_id_cache_on(true);
  ctx.registry.LocateStatusDatabank();
  // One service per family: a second one would answer requests twice and, when it
  // ends, register the first as stopped.
  std::unique_ptr<FileLock> run_lock = TakeRunLock(ctx.env, ctx.registry, kServiceApp, why);
  if (run_lock == nullptr) return nullptr;
  ctx.data.InitDatabankAccess();
  ctx.file.InitInterfaceFiles();
  service.set_data_variables_path(ctx.data.Query(kFileLocations, kDataVariablesKey));
  ctx.registry.RegisterApplication(kServiceApp);
  ctx.registry.RegisterInfo(kServiceApp, "Author", kAuthorCredit);
  ctx.registry.RegisterInfo(kServiceApp, "ID", kServiceTitle);
  ctx.env.window().SetCaption(kServiceTitle);
  return run_lock;
}

void StopService(Context& ctx) {
  // A clean end: the request in hand is done.
  ctx.file.FinishAllTaken();
  ctx.registry.UnregisterApplication(kServiceApp);
}

int RunService(Context& ctx, const std::function<void(std::string_view)>& note) {
  auto say = [&](const std::string& line) {
    if (note) note(line);
  };
  Window& window = ctx.env.window();
  // The window as loaded: its label and its timer, which ticks from the start.
  window.SetLabel(kLabelReady);
  window.SetTimerInterval(1);
  // A report or a registration that did not land: in the File log, and said.
  JournalNotes problems(ctx.env, note);
  ContextLinks links(ctx, [&](const std::string& line) { problems.Note(line); });
  Trawlix service(ctx.env, ctx.data, links);
  ctx.data.set_write_failure_listener([&](std::string_view databank, const Status& why) {
    const std::string line = WriteFailureText(ctx, databank, why);
    links.LogUse(line);
    problems.Note(line);
  });
  struct Unlisten {
    Data& data;
    ~Unlisten() { data.set_write_failure_listener(nullptr); }
  } unlisten{ctx.data};
  std::string why;
  const std::unique_ptr<FileLock> run_lock = StartService(ctx, service, &why);
  if (run_lock == nullptr) {
    say("not started: " + why + " (one Trawlix serves a family)");
    return kAlreadyServedStatus;
  }
  // Requests wake the loop at once through the interface file; its path is known once
  // "C:\FileLoc" has it (the first pass registers it when missing).
  std::string watched;
  auto watch = [&] {
    if (!watched.empty()) return;
    watched = ctx.data.Query(kFileLocations, std::string(kServiceApp) + " interface");
    if (!watched.empty()) window.WatchFile(watched);
  };
  watch();
  say("serving the family at " + ctx.env.HostPath("C:\\") + " as computer " +
      ctx.registry.GetLocalID() + "; requests from " +
      (watched.empty() ? std::string("(no interface file yet)") : ctx.env.HostPath(watched)));
  RunUntilClosed(window, [&](Window::Wake wake) {
    service.Pass(wake == Window::Wake::kTick);
    watch();
  });
  StopService(ctx);
  say("stopped; \"Trawlix running\" is No");
  return 0;
}

}  // namespace olm
