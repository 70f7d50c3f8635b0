// Which window a program gets from its options and the display variables.
#include "window/window_factory.h"

#include <gtest/gtest.h>

namespace olm {
namespace {

TEST(WindowFactoryTest, OptionsComeFirstThenAnyNamedDisplay) {
  // The cases show the order: headless beats terminal, terminal beats any display, and either
  // non-empty display variable alone gives the desktop.
  struct Case {
    bool headless, terminal;
    const char* display;
    const char* wayland;
    WindowKind kind;
  } cases[] = {
      {false, false, ":0", "", WindowKind::kDesktop},
      {false, false, "", "wayland-0", WindowKind::kDesktop},
      {false, false, "", "", WindowKind::kTerminal},
      {true, false, ":0", "", WindowKind::kHeadless},
      {false, true, ":0", "wayland-0", WindowKind::kTerminal},
      {true, true, "", "", WindowKind::kHeadless},
  };
  for (const Case& c : cases) {
    // The message names the failing case, for example "10 [:0] []" for headless, not terminal,
    // DISPLAY ":0".
    EXPECT_EQ(ChooseWindowKind(c.headless, c.terminal, c.display, c.wayland), c.kind)
        << c.headless << c.terminal << " [" << c.display << "] [" << c.wayland << "]";
  }
}

}  // namespace
}  // namespace olm
