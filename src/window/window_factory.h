// Which window a program shows: the desktop window where a display is available, the
// terminal status without one, nothing when asked; and making it on the program's Env.
#pragma once

#include <string>
#include <string_view>

namespace olm {

class Env;
class PosixEnv;

enum class WindowKind { kHeadless, kTerminal, kDesktop };

// --headless shows nothing and --terminal the terminal status; otherwise the desktop
// window when a display is named (DISPLAY or WAYLAND_DISPLAY, non-empty), else the
// terminal status.
WindowKind ChooseWindowKind(bool headless, bool terminal, std::string_view display,
                            std::string_view wayland_display);
// The same with the display variables of env.
WindowKind ChooseWindowKind(Env& env, bool headless, bool terminal);

// Gives env the window of that kind and says which one it got: a desktop window whose
// display cannot be opened (or a build without FLTK) falls back to the terminal status,
// and so does one whose window module cannot be loaded, which is said on standard error
// (the module's file and why). Only the desktop window loads the module.
// Headless is the terminal window kept quiet: warnings and wait notices still go to
// standard error. program names the program on the terminal ("trawlix").
WindowKind InstallWindow(PosixEnv& env, WindowKind kind, const std::string& program);

}  // namespace olm
