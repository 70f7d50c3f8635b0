// Starting a family program on Linux (RunApplication and the repair program): the command
// line is split by the Windows rules, the first word is a family path, and the program
// runs detached with its standard streams on /dev/null. No shell is ever involved, not
// even for a file that the kernel cannot execute. The window state has no meaning here
// and is ignored.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/posix_env.h"
#include "text/command_line.h"

namespace olm {
namespace {

bool IsRegularFile(const std::string& host) {
  struct stat st;
  return !host.empty() && ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsExecutableFile(const std::string& host) {
  return IsRegularFile(host) && ::access(host.c_str(), X_OK) == 0;
}

// The executable file called bare (a family text) in the folders of PATH, as execvp would
// find it (an empty entry is the current folder), but, as everywhere in the family, with
// the letter case ignored when the exact name is not there. Empty when there is none.
std::string SearchPath(Env& env, std::string_view bare, std::string* argv0) {
  const CodePage& cp = env.code_page();
  const std::string exact = cp.ToUtf8(bare);
  std::string path = env.GetVariable("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
  size_t start = 0;
  for (;;) {
    size_t colon = path.find(':', start);
    std::string folder = path.substr(start, colon == std::string::npos ? colon : colon - start);
    if (folder.empty()) folder = ".";
    std::string candidate = folder + "/" + exact;
    if (IsExecutableFile(candidate)) {
      *argv0 = exact;
      return candidate;
    }
    if (DIR* dir = ::opendir(folder.c_str())) {
      while (const struct dirent* entry = ::readdir(dir)) {
        if (!cp.EqualsIgnoreCase(cp.FromUtf8(entry->d_name), bare)) continue;
        candidate = folder + "/" + entry->d_name;
        if (IsExecutableFile(candidate)) {
          *argv0 = entry->d_name;
          ::closedir(dir);
          return candidate;
        }
      }
      ::closedir(dir);
    }
    if (colon == std::string::npos) return {};
    start = colon + 1;
  }
}

// The host file to run for the program word, and the argv[0] to give it; false when none
// of the places tried holds a file.
bool FindProgram(Env& env, std::string_view word, std::string* program, std::string* argv0) {
  *program = env.HostPath(word);
  if (IsRegularFile(*program)) {
    *argv0 = *program;
    return true;
  }
  constexpr std::string_view kExe = ".EXE";
  if (word.size() <= kExe.size() ||
      !env.code_page().EqualsIgnoreCase(word.substr(word.size() - kExe.size()), kExe)) {
    return false;
  }
  std::string_view stem = word.substr(0, word.size() - kExe.size());
  *program = env.HostPath(stem);
  if (IsRegularFile(*program)) {
    *argv0 = *program;
    return true;
  }
  size_t cut = stem.find_last_of("\\/:");
  std::string_view bare = cut == std::string_view::npos ? stem : stem.substr(cut + 1);
  if (bare.empty()) return false;
  *program = SearchPath(env, bare, argv0);
  return !program->empty();
}

// Runs in the grandchild, between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecDetached(const char* program, char* const argv[], long max_fd) {
  int null_fd = ::open("/dev/null", O_RDWR);
  if (null_fd >= 0) {
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
    if (null_fd > 2) ::close(null_fd);
  }
  // Descriptors without close-on-exec (a lock's, say) must not live on in the program.
  if (::close_range(3, ~0U, 0) != 0) {
    for (long fd = 3; fd < max_fd; ++fd) ::close(static_cast<int>(fd));
  }
  // The program starts with the signal state of a fresh process, not with what this
  // process blocked or ignored.
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execv(program, argv);
  ::_exit(127);
}

}  // namespace

void PosixEnv::StartProgram(std::string_view command_line, int /*window_state*/) {
  std::vector<std::string> words = SplitWindowsCommandLine(command_line);
  if (words.empty() || words[0].empty()) return;
  std::string program, argv0;
  if (!FindProgram(*this, words[0], &program, &argv0)) return;

  // Everything the children need is built before the fork: after it, no allocation.
  std::vector<std::string> args;
  args.reserve(words.size());
  args.push_back(std::move(argv0));
  for (size_t i = 1; i < words.size(); ++i) args.push_back(code_page_.ToUtf8(words[i]));
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const long max_fd = ::sysconf(_SC_OPEN_MAX);  // for kernels without close_range

  // Double fork: the intermediate child starts a new session, forks the program and
  // ends at once; the program then belongs to init, so this process never waits for it
  // and it leaves no zombie behind.
  pid_t child = ::fork();
  if (child < 0) return;
  if (child == 0) {
    ::setsid();
    if (::fork() == 0) ExecDetached(program.c_str(), argv.data(), max_fd);
    ::_exit(0);
  }
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace olm
