// Desktop tests on a real X server: an Xvfb of their own on a free display, programs run
// against it (waited for, or kept running with their standard output readable line by
// line), and the pixels of a screenshot.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace olm {

// True when every named program is on the PATH.
bool ProgramsOnPath(const std::vector<std::string>& names, std::string* missing);

// An Xvfb started on a display that it picks itself (-displayfd); stopped on destruction.
class XServer {
 public:
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }  // ":N"

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The environment of the test process with DISPLAY and the given settings (NAME=VALUE)
// in place of any the test process has.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings);

struct ProgramRun {
  int status = -1;  // the exit status, 128 + the signal when one ended it
  std::string out;
};

// Runs a program to its end (killed after `seconds`) and takes its standard output.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      int seconds = 30);

// A program that keeps running while the test talks to it: its standard output is read
// and its standard input written a line at a time; it is killed on destruction when it
// has not ended.
class RunningProgram {
 public:
  // With merge_errors its standard error is read with its output.
  RunningProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 bool merge_errors = false);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The next line of its output without the line end; false at the end of the output or
  // after `seconds`.
  bool ReadLine(std::string* line, int seconds = 30);
  bool WriteLine(const std::string& line);
  // All the rest of its output, up to its end or for `seconds`.
  std::string ReadAll(int seconds = 30);
  // Waits for the end (killed after `seconds`); the exit status, 128 + signal.
  int Wait(int seconds = 30);
  void Signal(int signal);

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int in_fd_ = -1;
  std::string buffer_;
  int status_ = -1;
};

// An 8-bit grey image (a screenshot's region), read from the PGM that ImageMagick writes.
struct GreyImage {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  unsigned char at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // Pixels darker than the threshold, and the columns the leftmost and rightmost of them
  // stand in (-1 when there is none).
  int CountDarker(int threshold) const;
  int RightmostDarker(int threshold) const;
};

// Saves a screenshot of the window (import -window) as png_path and reads the region
// x, y, w, h of it in grey. False when it cannot be taken.
bool ScreenshotWindow(const std::string& display, const std::string& window_id,
                      const std::string& png_path, int x, int y, int w, int h, GreyImage* region);

}  // namespace olm
