// trawlix --help.
#include "service/service_usage.h"

namespace olm {

// Builds the --help text in a fixed order: two usage lines, the summary filled to width, then the
// options and exit statuses, each laid out by AppendHelpItems.
std::string TrawlixHelp(size_t width) {
  std::string text = "usage: trawlix [--terminal | --headless]\n       trawlix --version\n\n";
  text += FillText(kTrawlixSummary, width, 0) + "\n\nOptions:\n";
  AppendHelpItems(&text, kTrawlixOptions, width);
  text += "\nExit status:\n";
  AppendHelpItems(&text, kTrawlixExitStatuses, width);
  return text;
}

}  // namespace olm
