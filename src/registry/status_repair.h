// The repair rule of the STATUS databank (the family's repair program Mendwell, which
// olm stands in for). It works on the file's content and is applied under the store's
// write lock, so it sees and leaves one consistent registry. In order:
//
//  1. Lines that are not entries go: blank lines, lines without "=", lines with an
//     empty key.
//  2. Of each key only the line that Query reads stays: the first line of the key (keys
//     compared trimmed and in upper case); when that line's value is empty the key reads
//     as absent, so all its lines go. Trailing blanks of the kept lines go too (values
//     are read trimmed). Nothing that any reader sees changes in steps 1 and 2.
//  3. Only while the content is still larger than the repair target (24576 bytes, 6 KB
//     under the size guard's threshold of 30720, so the next logins do not take it
//     straight back over), entries of applications that are not running go, oldest login first (an
//     application without a login stamp counts as the oldest; ties in file order), in
//     three rounds: first their login date and time, then their information entries,
//     last their path and running flag. Each round stops as soon as the content is
//     small enough.
//
// An application is any A with an entry "A running"; an entry belongs to the longest A
// such that its key begins with A and a blank. Never dropped in step 3: every entry of a
// running application (the repair program itself among them), "Local ID", "Pulse", and
// entries that belong to no application (settings of the family this rule cannot know).
// So the result may stay above the threshold, or even above the wait limit, when those
// alone are that large.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/code_page.h"

namespace olm {

struct StatusRepair {
  std::string contents;          // the repaired databank, CR LF line ends
  int lines_not_entries = 0;     // dropped by step 1
  int lines_unread = 0;          // dropped by step 2 (later lines of a key, empty first values)
  int entries_of_idle_apps = 0;  // dropped by step 3
};

StatusRepair RepairStatus(std::string_view contents, const CodePage& code_page,
                          int64_t target_size);

}  // namespace olm
