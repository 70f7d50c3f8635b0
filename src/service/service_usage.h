// What trawlix says about itself: its options and exit statuses, for --help and its
// man page (made from these at build time).
#pragma once

#include <string>

#include "text/help_layout.h"

namespace olm {

inline constexpr HelpItem kTrawlixOptions[] = {
    {"--terminal", "show the caption as the terminal's title and the label as one status line"},
    {"--headless",
     "show nothing (a user service); a line on standard error when it starts and stops"},
    {"--help, -h", "this text"},
    {"--version", "the version of trawlix"},
};
inline constexpr HelpItem kTrawlixExitStatuses[] = {
    {"0", "closed (the window, SIGINT or SIGTERM): \"Trawlix running\" reads No"},
    {"2", "a usage error, or a setting it cannot use (an unknown OLM_CODEPAGE)"},
    {"3", "another Trawlix already serves this family"},
};
inline constexpr char kTrawlixSummary[] =
    "The family's databank searching service: takes search requests from its interface "
    "file, scans the databanks for the keyword and reports what it found in the "
    "data-variables databank (or to the requesting computer). With a display it shows its "
    "window. One Trawlix serves a family.";

// trawlix --help, fitted to width.
std::string TrawlixHelp(size_t width);

}  // namespace olm
