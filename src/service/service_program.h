// The service as a program: the start-up sequence, the event loop that runs a polling
// pass for every timer tick and every change of the service's interface file, and the
// shutdown sequence when the window is closed (or SIGINT/SIGTERM).
#pragma once

#include "context/context.h"
#include "service/trawlix.h"

namespace olm {

// The window's load: brings the family's modules up in their fixed order, reads the
// data-variables path, registers the service as running and shows the window.
void StartService(Context& ctx, Trawlix& service);
// The window's unload: the service is no longer running.
void StopService(Context& ctx);
// Start-up, the loop until the window is closed, shutdown. Returns the exit status.
int RunService(Context& ctx);

}  // namespace olm
