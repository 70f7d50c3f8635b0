// The repair rule of the STATUS databank, on its content.
#include "registry/status_repair.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "text/line_reader.h"
#include "text/text.h"

namespace olm {

namespace {

// Upper case, because keys are compared upper-cased; a key ending in it is an application's
// running flag.
constexpr std::string_view kRunningSuffix = " RUNNING";

struct Entry {
  // A view into the caller's contents with trailing blanks removed, so contents must outlive the
  // entries.
  std::string_view text;  // the line as kept
  std::string ukey;       // trimmed, upper case
  std::string_view value;
  // Index into apps, chosen as the longest matching name; -1 keeps the entry through every round.
  int owner = -1;  // the application it belongs to
  int round = 0;   // step 3's round that may drop it (0: never)
  bool dropped = false;
};

struct App {
  std::string ukey;  // the application name, upper case
  bool running = false;
  int64_t login = 0;  // YYYYMMDDhhmmss of the last login; 0 when unknown
  size_t order = 0;   // position of its running flag
};

std::string_view TrimEnd(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The digits of "MM-DD-YYYY" as YYYYMMDD, of "HH:MM:SS" as hhmmss; 0 when the text has
// another form.
int64_t StampNumber(std::string_view text, char separator, const int (&order)[3]) {
  // "07-14-2004" with order {2, 0, 1} gives parts {7, 14, 2004} and (2004 * 100 + 7) * 100 + 14 =
  // 20040714; a third separator, or fewer than two, gives 0.
  if (text.size() < 8) return 0;
  int64_t parts[3] = {0, 0, 0};
  size_t part = 0;
  for (char c : text) {
    if (c == separator) {
      if (++part == 3) return 0;
    } else if (c >= '0' && c <= '9') {
      parts[part] = parts[part] * 10 + (c - '0');
    } else {
      return 0;
    }
  }
  if (part != 2) return 0;
  return (parts[order[0]] * 100 + parts[order[1]]) * 100 + parts[order[2]];
}

}  // namespace

StatusRepair RepairStatus(std::string_view contents, const CodePage& cp, int64_t target_size) {
  StatusRepair result;
  std::vector<Entry> entries;
  std::unordered_set<std::string> seen;
  int64_t size = 0;

  // Steps 1 and 2: only the lines that Query reads stay.
  LineReader reader(contents, LineEnds::kDatabank);
  Line line;
  while (reader.Next(&line)) {
    const size_t eq = line.text.find('=');
    // A line without "=" gets an empty key and counts as no entry, like a blank line or "  = y".
    const std::string_view key = eq == std::string_view::npos ? "" : Trim(line.text.substr(0, eq));
    if (key.empty()) {
      ++result.lines_not_entries;
      continue;
    }
    std::string ukey = cp.Upper(key);
    // The key is marked seen before its value is checked, so when the first value is empty every
    // later line of that key is dropped as unread too, matching Query finding it absent.
    if (!seen.insert(ukey).second) {
      ++result.lines_unread;
      continue;
    }
    const std::string_view value = Trim(line.text.substr(eq + 1));
    if (value.empty()) {
      ++result.lines_unread;
      continue;
    }
    Entry& e = entries.emplace_back();
    e.text = TrimEnd(line.text);
    e.ukey = std::move(ukey);
    e.value = value;
    // Each kept line counts as it will be written, CR LF included, so size tracks the output
    // length exactly.
    size += static_cast<int64_t>(e.text.size()) + 2;
  }

  // Step 3, only while too large.
  if (size > target_size) {
    std::vector<App> apps;
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::string& k = entries[i].ukey;
      // Longer than the suffix, so the name is not empty: "OLD RUNNING" gives the application
      // "OLD", counted as running only when its value is YES in any case.
      if (k.size() > kRunningSuffix.size() && k.ends_with(kRunningSuffix)) {
        apps.push_back({k.substr(0, k.size() - kRunningSuffix.size()),
                        cp.EqualsIgnoreCase(entries[i].value, "YES"), 0, i});
      }
    }
    for (Entry& e : entries) {
      // These never get an owner, so they stay even beside an application named "Local".
      if (e.ukey == "LOCAL ID" || e.ukey == "PULSE") continue;
      size_t best = 0;
      for (size_t a = 0; a < apps.size(); ++a) {
        const std::string& name = apps[a].ukey;
        // The longest name wins: "SHOP PRICES PATH" matches both "SHOP" and "SHOP PRICES" and
        // belongs to the latter; the key must also go on past the blank.
        if (name.size() >= best && e.ukey.size() > name.size() + 1 && e.ukey.starts_with(name) &&
            e.ukey[name.size()] == ' ') {
          best = name.size();
          e.owner = static_cast<int>(a);
        }
      }
      if (e.owner < 0) continue;
      App& app = apps[static_cast<size_t>(e.owner)];
      const std::string_view word = std::string_view(e.ukey).substr(app.ukey.size() + 1);
      static constexpr int kDate[3] = {2, 0, 1}, kTime[3] = {0, 1, 2};
      if (word == "LAST LOGIN DATE") {
        // The date times 1000000 plus the time gives YYYYMMDDhhmmss, e.g. 20040714090000; a stamp
        // that cannot be read adds 0, which moves the application toward the front.
        app.login += StampNumber(e.value, '-', kDate) * 1000000;
        e.round = 1;
      } else if (word == "LAST LOGIN TIME") {
        app.login += StampNumber(e.value, ':', kTime);
        e.round = 1;
      } else if (word == "PATH" || word == "RUNNING") {
        e.round = 3;
      } else {
        e.round = 2;
      }
    }
    std::vector<size_t> idle;
    for (size_t a = 0; a < apps.size(); ++a) {
      if (!apps[a].running) idle.push_back(a);
    }
    // Stable, so equal stamps keep the file order of their running flags.
    std::stable_sort(idle.begin(), idle.end(),
                     [&](size_t x, size_t y) { return apps[x].login < apps[y].login; });
    // The rounds are the outer loop, so every idle application loses its login stamp before any
    // loses its information entries.
    for (int round = 1; round <= 3 && size > target_size; ++round) {
      for (size_t a : idle) {
        // Size is checked only between applications, so all of one application's entries of a
        // round go together, even past the target.
        if (size <= target_size) break;
        for (Entry& e : entries) {
          if (e.owner != static_cast<int>(a) || e.round != round || e.dropped) continue;
          e.dropped = true;
          size -= static_cast<int64_t>(e.text.size()) + 2;
          ++result.entries_of_idle_apps;
        }
      }
    }
  }

  result.contents.reserve(static_cast<size_t>(size));
  for (const Entry& e : entries) {
    // Every line ends in CR LF, whatever the input used.
    if (!e.dropped) result.contents.append(e.text).append("\r\n");
  }
  return result;
}

}  // namespace olm
