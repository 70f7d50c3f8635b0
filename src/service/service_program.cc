// Start-up, the event loop and shutdown of the service.
#include "service/service_program.h"

#include "platform/window_loop.h"
#include "service/context_links.h"
#include "service/service_texts.h"

namespace olm {

void StartService(Context& ctx, Trawlix& service) {
  ctx.file.StartInterfaceLog(/*keep_previous=*/false);
  ctx.registry.set_local_id_cache_on(true);
  ctx.registry.LocateStatusDatabank();
  ctx.data.InitDatabankAccess();
  ctx.file.InitInterfaceFiles();
  service.set_data_variables_path(ctx.data.Query(kFileLocations, kDataVariablesKey));
  ctx.registry.RegisterApplication(kServiceApp);
  ctx.registry.RegisterInfo(kServiceApp, "Author", kAuthorCredit);
  ctx.registry.RegisterInfo(kServiceApp, "ID", kServiceTitle);
  ctx.env.window().SetCaption(kServiceTitle);
}

void StopService(Context& ctx) {
  // A clean end: the request in hand is done.
  ctx.file.FinishAllTaken();
  ctx.registry.UnregisterApplication(kServiceApp);
}

int RunService(Context& ctx) {
  Window& window = ctx.env.window();
  // The window as loaded: its label and its timer, which ticks from the start.
  window.SetLabel(kLabelReady);
  window.SetTimerInterval(1);
  ContextLinks links(ctx);
  Trawlix service(ctx.env, ctx.data, links);
  StartService(ctx, service);
  // Requests wake the loop at once through the interface file; its path is known once
  // "C:\FileLoc" has it (the first pass registers it when missing).
  std::string watched;
  auto watch = [&] {
    if (!watched.empty()) return;
    watched = ctx.data.Query(kFileLocations, std::string(kServiceApp) + " interface");
    if (!watched.empty()) window.WatchFile(watched);
  };
  watch();
  RunUntilClosed(window, [&](Window::Wake wake) {
    service.Pass(wake == Window::Wake::kTick);
    watch();
  });
  StopService(ctx);
  return 0;
}

}  // namespace olm
