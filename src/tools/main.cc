// Entry point of the olm tool.
#include "tools/olm_main.h"

int main(int argc, char** argv) {
  return olm::OlmMain(argc, argv);
}
