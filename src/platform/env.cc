// The parts of the host layer that are the same on every host.
#include "platform/env.h"

#include <cstdio>

namespace olm {

std::string Env::FolderVariable(std::string_view name) {
  auto value = GetVariable(name);
  if (!value) return {};
  if (!value->empty() && (*value)[0] == '/') return FamilyPathOfHost(*value);
  return *value;
}

std::string DateText(const LocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.month, t.day, t.year);
  return buf;
}

std::string TimeText(const LocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buf;
}

}  // namespace olm
