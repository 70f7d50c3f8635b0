// A writer that behaves as the family's Windows programs do under Wine: cmd's `echo x>>F`
// opens the file without O_APPEND and without any lock of ours, seeks to the end, and
// writes a moment later (after a round trip to its server), the text and then CR LF in a
// second write. Runs as a child process, so that it is another process to the kernel.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace olm {

struct ForeignWrites {
  std::string host_path;
  // One item per open of the file; each is written as cmd's echo writes a line.
  std::vector<std::string> lines;
  int pause_us = 500;  // between the seek and the write
  int gap_us = 0;      // between one line's close and the next line's open
  // Several lines per request, as `echo a>>F & echo b>>F & echo c>>F` writes them: a
  // pause of gap_us follows each group of this many lines, none inside it.
  int lines_per_group = 1;
  int group_gap_us = 0;
};

// Writes one line as cmd does (see above); false when the file could not be opened.
bool CmdStyleAppend(const std::string& host_path, const std::string& line, int pause_us);

// Starts a child process that writes every line; its exit status is the number of lines
// it could not write (capped at 255).
pid_t StartForeignWriter(const ForeignWrites& writes);

// Waits for the writer; the number of lines it could not write, or -1 when it died.
int WaitForeignWriter(pid_t pid);

}  // namespace olm
