// The event loop of a program with a window: it runs until the window is closed and then
// returns, so the program's shutdown runs in the open and main returns the exit status.
#pragma once

#include <functional>

#include "platform/window.h"

namespace olm {

// Calls pass for every timer tick and every watched-file wake until closing is asked.
// Gives the number of passes run.
long RunUntilClosed(Window& window, const std::function<void(Window::Wake)>& pass);

}  // namespace olm
