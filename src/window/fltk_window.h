// The desktop window (FLTK on X11): one small fixed window with the status label, a
// modal warning box, and the window seam's waits run by FLTK's event loop, which also
// watches the host events (close signals, watched files) so that no wait spins.
//
// It is built as a module of its own (olm-fltk-window.so), which a program loads only
// when it shows the desktop window (window_factory.cc): a program without a window never
// maps the toolkit and its libraries (X11, fontconfig, freetype).
#pragma once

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

// The module's entries, looked up by these names when it is loaded.
inline constexpr char kWindowModuleVersionEntry[] = "olm_window_module_version";
inline constexpr char kOpenDesktopWindowEntry[] = "olm_open_desktop_window";

extern "C" {
// The version the module was built as: a module of another build is not used, as the
// classes it shares with the program may differ.
__attribute__((visibility("default"))) const char* olm_window_module_version();
// Opens the display and makes the window (shown by the first WaitForTick, when start-up
// is over), owned by the caller; nullptr when the display cannot be opened. The window
// waits through env's clock and watches events' descriptors.
__attribute__((visibility("default"))) Window* olm_open_desktop_window(Env* env,
                                                                       HostEvents* events);
}

}  // namespace olm
