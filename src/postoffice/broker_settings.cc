// Reading the broker settings and password files, owner-only.
#include "postoffice/broker_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace olm {
namespace {

// Spaces and tabs go from both ends, a carriage return only from the end, so a line from a CRLF
// file loses its '\r'.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// Only a to z are folded, so "broker" matches "Broker" but every other byte must be equal.
bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

std::string HostPathOfSetting(Env& env, std::string_view value) {
  // A value starting with '/' is already a host path and is used as it stands; any other value is
  // mapped by env.HostPath.
  if (!value.empty() && value.front() == '/') return std::string(value);
  return env.HostPath(value);
}

}  // namespace

// Accepts host, host:port, [address] and [address]:port, with port 1883 when none is given. For
// example "[::1]:8883" gives "::1" and 8883, while "a:b:c" and "host:" are refused.
bool ParseBrokerAddress(std::string_view text, std::string* host, int* port) {
  text = TrimBlanks(text);
  std::string_view h = text, p;
  if (!text.empty() && text.front() == '[') {
    size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    // "[]" gives an empty host, which the check below refuses.
    h = text.substr(1, close - 1);
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      p = rest.substr(1);
      if (p.empty()) return false;
    }
  } else if (size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    if (text.find(':') != colon) return false;  // a bare v6 address needs brackets
    h = text.substr(0, colon);
    p = text.substr(colon + 1);
    if (p.empty()) return false;
  }
  if (h.empty()) return false;
  int number = 1883;
  if (!p.empty()) {
    // The whole port text must be digits making a number from 1 to 65535, so "80x" and "0" both
    // fail.
    auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), number);
    if (ec != std::errc() || end != p.data() + p.size() || number < 1 || number > 65535) {
      return false;
    }
  }
  // The outputs are written only after every check has passed, so on false they keep their earlier
  // values.
  host->assign(h);
  *port = number;
  return true;
}

bool ReadOwnerOnlyFile(const std::string& host_path, std::string* contents, std::string* why) {
  // O_NOFOLLOW makes open fail on a symbolic link. The checks below then require a plain file
  // owned by the effective user with no group or other permission bits: mode 0600 passes, 0640
  // does not.
  int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    *why = host_path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    *why = host_path + ": " + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    *why = host_path + " is not a plain file";
    ok = false;
  } else if (st.st_uid != ::geteuid()) {
    *why = host_path +
           " belongs to another user; it holds broker credentials, so only a file "
           "of this user is trusted";
    ok = false;
  } else if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    *why = host_path + " is open to group or others (mode " + mode +
           "); it holds broker credentials, so it must be readable by its owner only "
           "(chmod 600)";
    ok = false;
  }
  // When a check has failed, the loop is skipped and contents stays empty.
  contents->clear();
  char buf[4096];
  while (ok) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = host_path + ": " + std::strerror(errno);
      ok = false;
    }
    // A read of 0 is the end of the file. A failed read ends the loop with ok false, and
    // interrupted reads are retried.
    if (n <= 0) break;
    contents->append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return ok;
}

bool ReadBrokerSettings(Env& env, std::string_view settings_path, BrokerSettings* settings,
                        std::string* why) {
  std::string host_path = HostPathOfSetting(env, settings_path);
  std::string text;
  if (!ReadOwnerOnlyFile(host_path, &text, why)) return false;
  std::string_view rest = text;
  // Lines without '=' are skipped and unknown keys are ignored. A key that appears again overrides
  // the earlier one. A bad Broker or Receipt wait stops the read, which can leave fields from
  // earlier lines already set.
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // The split is at the first '=', so a value may contain '='.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = TrimBlanks(line.substr(0, eq));
    std::string_view value = TrimBlanks(line.substr(eq + 1));
    if (SameWord(key, "Broker")) {
      if (!ParseBrokerAddress(value, &settings->host, &settings->port)) {
        *why = host_path + ": \"Broker\" is not host[:port]: " + std::string(value);
        return false;
      }
    } else if (SameWord(key, "Receipt wait")) {
      int seconds = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
      if (ec != std::errc() || end != value.data() + value.size() || seconds < 1 ||
          seconds > kMaxReceiptSeconds) {
        *why = host_path + ": \"Receipt wait\" is not a number of seconds from 1 to " +
               std::to_string(kMaxReceiptSeconds) + ": " + std::string(value);
        return false;
      }
      settings->receipt_seconds = seconds;
    } else if (SameWord(key, "User")) {
      settings->user.assign(value);
    } else if (SameWord(key, "CA file")) {
      settings->ca_file = HostPathOfSetting(env, value);
    } else if (SameWord(key, "Password file")) {
      std::string password;
      // The password file must pass the same owner-only checks. Only its first line is kept,
      // without a trailing '\r'.
      if (!ReadOwnerOnlyFile(HostPathOfSetting(env, value), &password, why)) return false;
      std::string_view first = password;
      first = first.substr(0, first.find('\n'));
      if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
      settings->password.assign(first);
    }
  }
  return true;
}

}  // namespace olm
