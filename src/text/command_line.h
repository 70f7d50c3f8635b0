// Splits a command line into words by the Windows rules (double quotes group words,
// backslashes before a quote escape it); no shell is involved.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace olm {

std::vector<std::string> SplitWindowsCommandLine(std::string_view command_line);

}  // namespace olm
