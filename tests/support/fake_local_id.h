// A local ID the test chooses, in place of the registry's; counts the questions.
#pragma once

#include <string>

#include "family/module_seams.h"

namespace olm {

class FakeLocalId : public LocalIdSource {
 public:
  std::string GetLocalID() override {
    ++calls;
    return id;
  }
  std::string id = "10.0.0.7";
  int calls = 0;
};

}  // namespace olm
