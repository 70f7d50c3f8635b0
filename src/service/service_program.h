// The service as a program: the start-up sequence, the event loop that runs a polling
// pass for every timer tick and every change of the service's interface file, and the
// shutdown sequence when the window is closed (or SIGINT/SIGTERM).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "context/context.h"
#include "service/trawlix.h"

namespace olm {

// The window's load: brings the family's modules up in their fixed order, reads the
// data-variables path, registers the service as running and shows the window. The
// service's run lock is taken before it registers, and given back to be held while it
// runs; nullptr (with *why) when another Trawlix serves the family: nothing registered.
std::unique_ptr<FileLock> StartService(Context& ctx, Trawlix& service, std::string* why);
// The window's unload: the service is no longer running.
void StopService(Context& ctx);
// Exit status of a service that did not start: another one serves the family.
inline constexpr int kAlreadyServedStatus = 3;

// Start-up, the loop until the window is closed, shutdown. Returns the exit status.
// note, when given, hears a line when the service starts and when it stops, and why it
// did not start (for the journal of a service without a window).
int RunService(Context& ctx, const std::function<void(std::string_view)>& note = {});

}  // namespace olm
