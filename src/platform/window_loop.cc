// The window's event loop.
#include "platform/window_loop.h"

namespace olm {

long RunUntilClosed(Window& window, const std::function<void(Window::Wake)>& pass) {
  long passes = 0;
  for (;;) {
    // A kClosed wake ends the loop before pass runs, so passes counts only tick and event wakes.
    const Window::Wake wake = window.WaitForTick();
    if (wake == Window::Wake::kClosed) return passes;
    pass(wake);
    ++passes;
  }
}

}  // namespace olm
