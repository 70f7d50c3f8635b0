// What a waiting process of this host listens to: the close signals (SIGINT, SIGTERM)
// through a signalfd, and changes to watched files through inotify.
//
// Process state: from Listen() until this object is destroyed, SIGINT and SIGTERM are
// blocked in the calling thread's signal mask, so they wait in the signalfd instead of
// ending the process. This is the one piece of process-wide state of the host layer; the
// mask is put back on destruction (a signal not yet read then takes its default effect),
// and programs started meanwhile get a clean mask (see process_start.cc).
#pragma once

#include <signal.h>

#include <string>
#include <vector>

namespace olm {

class HostEvents {
 public:
  enum class Event { kTimeout, kClose, kFileChange };

  HostEvents() = default;
  ~HostEvents();
  HostEvents(const HostEvents&) = delete;
  HostEvents& operator=(const HostEvents&) = delete;

  // Starts taking the close signals; later calls do nothing.
  void Listen();
  // Waits up to `seconds` (infinity: no limit; 0: only looks) for a close signal or a
  // change to a watched file. A close once seen is reported at once from then on.
  Event Wait(double seconds);
  // Listens, and takes a close signal that came meanwhile; never waits. File changes
  // stay pending for the next Wait.
  bool CloseRequested();
  // Watches the file at host_path (through its folder, so a file renamed over or made
  // later is seen too). Gives 0, or the errno when the folder cannot be watched.
  int Watch(const std::string& host_path);
  // The descriptors that turn readable when Wait would report something, for an event
  // loop of another library to watch (-1 while not open): the close signals' from
  // Listen() on, the file changes' from the first Watch.
  int signal_fd() const { return signal_fd_; }
  int file_change_fd() const { return inotify_fd_; }

 private:
  // Reads what inotify has; true when a watched file is among the changes.
  bool DrainFileEvents();
  void DrainSignals();

  bool listening_ = false;
  bool close_requested_ = false;
  int signal_fd_ = -1;
  int inotify_fd_ = -1;
  sigset_t old_mask_{};
  struct Watched {
    int wd;
    std::string name;  // the file's name in its folder
  };
  std::vector<Watched> watched_;
};

}  // namespace olm
