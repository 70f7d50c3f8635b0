// JSON output for scripts (olm search --json, olm status --json): strings escaped, and
// objects and lists written in order with no indentation. Texts given are UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace olm {

// The text as a JSON string, quotes included. Bytes that are not UTF-8 come out as
// U+FFFD, so the output is always valid JSON.
std::string JsonString(std::string_view utf8);

// One JSON object, its members in the order added.
class JsonObject {
 public:
  JsonObject& Add(std::string_view name, std::string_view text);  // a string
  JsonObject& Add(std::string_view name, const char* text) {
    return Add(name, std::string_view(text));
  }
  JsonObject& AddNumber(std::string_view name, long long number);
  JsonObject& AddBool(std::string_view name, bool value);
  JsonObject& AddNull(std::string_view name);
  // A value already written as JSON (an object or a list).
  JsonObject& AddRaw(std::string_view name, std::string_view json);
  std::string Text() const { return "{" + body_ + "}"; }

 private:
  void Name(std::string_view name);
  std::string body_;
};

// A JSON list of values already written as JSON.
std::string JsonList(const std::vector<std::string>& json_values);
// A JSON list of strings.
std::string JsonStringList(const std::vector<std::string>& utf8_texts);

}  // namespace olm
