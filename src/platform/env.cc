// The parts of the host layer that are the same on every host.
#include "platform/env.h"

#include <cstdio>

namespace olm {

Status Env::ReadFileStamped(std::string_view path, std::string* contents, FileStamp* stamp) {
  // By name, in that order: the stamp can only be older than the bytes read after it.
  auto info = Stat(path);
  *stamp = info && !info->is_folder ? info->stamp : FileStamp{};
  return ReadFile(path, contents);
}

std::string Env::FolderVariable(std::string_view name) {
  auto value = GetVariable(name);
  if (!value) return {};
  if (!value->empty() && (*value)[0] == '/') return FamilyPathOfHost(*value);
  return *value;
}

namespace {
// Two digits of a number from 0 to 99, as "%02d" writes them; plain stores, since every
// log line and entry header writes six of them.
void PutTwo(char* out, int n) {
  out[0] = static_cast<char>('0' + n / 10 % 10);
  out[1] = static_cast<char>('0' + n % 10);
}
}  // namespace

std::string DateText(const LocalTime& t) {
  if (t.year < 0 || t.year > 9999 || t.month < 0 || t.month > 99 || t.day < 0 || t.day > 99) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.month, t.day, t.year);
    return buf;
  }
  std::string text(10, '-');
  PutTwo(&text[0], t.month);
  PutTwo(&text[3], t.day);
  PutTwo(&text[6], t.year / 100);
  PutTwo(&text[8], t.year % 100);
  return text;
}

std::string TimeText(const LocalTime& t) {
  if (t.hour < 0 || t.hour > 99 || t.minute < 0 || t.minute > 99 || t.second < 0 || t.second > 99) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
  }
  std::string text(8, ':');
  PutTwo(&text[0], t.hour);
  PutTwo(&text[3], t.minute);
  PutTwo(&text[6], t.second);
  return text;
}

}  // namespace olm
