// Loading the program's own modules: dlopen of a path made from /proc/self/exe.
#include "platform/program_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace olm {

std::string ProgramFolder() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return {};
  std::string path(buf, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || path[0] != '/') return {};
  return slash == 0 ? std::string() : path.substr(0, slash);
}

void* LoadProgramModuleSymbol(const std::string& relative_path, const char* symbol,
                              std::string* file, std::string* why) {
  const std::string folder = ProgramFolder();
  if (folder.empty()) {
    *file = relative_path;
    *why = "the program's own folder is unknown (/proc/self/exe cannot be read)";
    return nullptr;
  }
  *file = folder + "/" + relative_path;
  // Bound now, so a module that does not fit fails here and not in the middle of a call;
  // never unloaded, so what it made (a window, its vtable) stays valid to the end.
  void* handle = ::dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    const char* error = ::dlerror();
    *why = error != nullptr ? error : "cannot be loaded";
    return nullptr;
  }
  void* address = ::dlsym(handle, symbol);
  if (address == nullptr) *why = std::string("it has no ") + symbol;
  // The module stays (RTLD_NODELETE); only this reference to it is given back.
  ::dlclose(handle);
  return address;
}

}  // namespace olm
