// Splitting one line of an `olm batch` script into command words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace olm {

struct BatchLine {
  std::vector<std::string> words;  // empty for blank and comment lines
  std::string error;               // set when the line cannot be split (words then empty)
};

// Words are separated by blanks and tabs. Single or double quotes group a word and may
// join unquoted text ("a'b c'd" is one word "ab cd"); '' or "" alone is an empty word;
// inside quotes the other quote character is ordinary. A backslash is an ordinary
// character everywhere, because family paths are full of them ("C:\FileLoc"). A line
// whose first non-blank character is '#' is a comment. A quote left open is an error.
// The caller strips the line end (LF and a CR before it).
BatchLine SplitBatchLine(std::string_view line);

}  // namespace olm
