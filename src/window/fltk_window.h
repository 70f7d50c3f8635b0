// The desktop window (FLTK on X11): one small fixed window with the status label, a
// modal warning box, and the window seam's waits run by FLTK's event loop, which also
// watches the host events (close signals, watched files) so that no wait spins.
#pragma once

#include <memory>

#include "platform/window.h"

namespace olm {

class Env;
class HostEvents;

// The window's layout at 96 dots per inch, in pixels; the display's scale multiplies
// every figure.
struct DesktopLayout {
  static constexpr int kClientWidth = 312;
  static constexpr int kClientHeight = 46;
  static constexpr int kLabelX = 8, kLabelY = 8, kLabelWidth = 297, kLabelHeight = 33;
  static constexpr int kLabelPoints = 12;
};

// The display's scale: its Xft.dpi setting over 96 (what desktops set when they scale),
// 1 when the setting is missing or makes no sense.
double DisplayScaleFromDpi(const char* xft_dpi);

// Opens the display and makes the window (shown by the first WaitForTick, when start-up
// is over); nullptr when the display cannot be opened or FLTK is not built in. The
// window waits through env's clock and watches events' descriptors.
std::unique_ptr<Window> OpenDesktopWindow(Env& env, HostEvents& events);

}  // namespace olm
