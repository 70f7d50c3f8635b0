// Shared libraries of the program's own, loaded at run time (the desktop window, so that a
// program without a window never maps the toolkit): found only relative to the program
// file itself (/proc/self/exe), never through a path from the environment or the working
// folder, and kept loaded for the rest of the process.
#pragma once

#include <string>

namespace olm {

// The folder of the running program file (a host path without a trailing "/"); the
// empty text when the host cannot tell.
std::string ProgramFolder();

// Loads the module at relative_path (from the program's folder) with all its symbols
// bound now, and gives the address of its symbol. *file is the module's host path; on
// failure nullptr, and *why says why (the loader's own words).
void* LoadProgramModuleSymbol(const std::string& relative_path, const char* symbol,
                              std::string* file, std::string* why);

}  // namespace olm
