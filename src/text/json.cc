// JSON strings, objects and lists.
#include "text/json.h"

#include <cstdio>

namespace olm {

namespace {

// The length of the UTF-8 sequence at text[i], or 0 when it is not one.
size_t Utf8Length(std::string_view text, size_t i) {
  // Bytes are read as unsigned, so the comparisons with 0x80 and the masks work whatever the
  // signedness of char.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  size_t n = 0;
  unsigned min = 0;
  if (b < 0x80) return 1;
  // Lead bytes 110xxxxx, 1110xxxx and 11110xxx give lengths 2, 3 and 4. `min` is the lowest code
  // point that needs that length and is used to reject overlong forms. A continuation byte, or one
  // of 0xF8 and up, leaves n at 0.
  if ((b & 0xE0) == 0xC0) n = 2, min = 0x80;
  if ((b & 0xF0) == 0xE0) n = 3, min = 0x800;
  if ((b & 0xF8) == 0xF0) n = 4, min = 0x10000;
  if (n == 0 || i + n > text.size()) return 0;
  // 0x7F >> n keeps the lead byte's payload bits: 0x1F for n=2, 0x0F for n=3, 0x07 for n=4.
  unsigned code = b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // C0 AF decodes to 0x2F, below 0x80, and is rejected as overlong. ED A0 80 decodes to 0xD800, a
  // surrogate, and is rejected.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  out.reserve(utf8.size() + 2);
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else if (c >= 0x80) {
      const size_t n = Utf8Length(utf8, i);
      // A bad sequence costs one byte and one U+FFFD, and the next byte is checked afresh. For C0
      // AF, the lone AF is a continuation byte and becomes a second U+FFFD.
      if (n == 0) {
        out += "\xEF\xBF\xBD";
        ++i;
        continue;
      }
      out.append(utf8.substr(i, n));
      i += n;
      continue;
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  out += '"';
  return out;
}

void JsonObject::Name(std::string_view name) {
  // A comma goes before every member but the first, judged by whether body_ is still empty. The
  // value follows the quoted name and colon.
  if (!body_.empty()) body_ += ',';
  body_ += JsonString(name);
  body_ += ':';
}

JsonObject& JsonObject::Add(std::string_view name, std::string_view text) {
  Name(name);
  body_ += JsonString(text);
  return *this;
}

JsonObject& JsonObject::AddNumber(std::string_view name, long long number) {
  Name(name);
  body_ += std::to_string(number);
  return *this;
}

JsonObject& JsonObject::AddBool(std::string_view name, bool value) {
  Name(name);
  body_ += value ? "true" : "false";
  return *this;
}

JsonObject& JsonObject::AddNull(std::string_view name) {
  Name(name);
  body_ += "null";
  return *this;
}

// The JSON is appended as given, so Text() is valid JSON only when the caller passes valid JSON
// here.
JsonObject& JsonObject::AddRaw(std::string_view name, std::string_view json) {
  Name(name);
  body_ += json;
  return *this;
}

// The values are joined with commas; an empty vector gives "[]".
std::string JsonList(const std::vector<std::string>& json_values) {
  std::string out = "[";
  for (size_t i = 0; i < json_values.size(); ++i) {
    if (i > 0) out += ',';
    out += json_values[i];
  }
  return out + "]";
}

std::string JsonStringList(const std::vector<std::string>& utf8_texts) {
  std::vector<std::string> values;
  values.reserve(utf8_texts.size());
  for (const std::string& t : utf8_texts) values.push_back(JsonString(t));
  return JsonList(values);
}

}  // namespace olm
