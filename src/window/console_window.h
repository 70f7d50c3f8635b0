// The window of a command-line program (olm): nothing to show, so what a desktop window
// would put in front of the user goes to standard error. A warning box is the caption
// and the text; it waits for Enter only when standard input is a terminal, so scripts
// and tests never hang on it. A close signal ends that wait too.
#pragma once

#include <string>

#include "platform/window.h"

namespace olm {

class ConsoleWindow : public HeadlessWindow {
 public:
  // program: the name that starts each line on standard error ("olm").
  ConsoleWindow(Env& env, std::string program);

  void ShowWarning(std::string_view message, std::string_view caption) override;
  void ShowWaiting(std::string_view what) override;

 private:
  void WaitForEnter();

  Env& env_;
  std::string program_;
};

}  // namespace olm
