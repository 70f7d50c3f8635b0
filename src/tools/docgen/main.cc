// olm_docgen OUTDIR: writes olm.1, trawlix.1 and the bash completion "olm" into OUTDIR,
// from the command table; the build runs it, so the pages follow every change of it.
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/commands.h"
#include "tools/generated_docs.h"

namespace {

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) std::fprintf(stderr, "olm_docgen: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: olm_docgen OUTDIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const olm::CommandTable table = olm::OlmCommands();
  const bool ok = WriteFile(dir + "/olm.1", olm::OlmManPage(table, OLM_VERSION)) &&
                  WriteFile(dir + "/trawlix.1", olm::TrawlixManPage(OLM_VERSION)) &&
                  WriteFile(dir + "/olm", olm::OlmBashCompletion(table));
  return ok ? 0 : 1;
}
