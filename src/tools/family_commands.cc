// olm commands about the family as a whole: init makes a working family in an empty
// root; status shows it (this computer's ID and pulse, the registered programs and
// whether their running flags are true, the interface files and their depth, the post
// office's broker and where the logs are), as text or as JSON.
#include <algorithm>
#include <string>
#include <vector>

#include "postoffice/broker_settings.h"
#include "postoffice/unconfirmed.h"
#include "registry/run_lock.h"
#include "service/service_texts.h"
#include "text/help_layout.h"
#include "text/json.h"
#include "text/line_reader.h"
#include "text/text.h"
#include "tools/commands.h"

namespace olm {
namespace {

using R = CommandResult;

// Used by init when --local-id is not given; the help text of init names the same default.
constexpr std::string_view kDefaultLocalId = "127.0.0.1";
// The C:\FileLoc key whose value names the broker settings file; status reads the broker only when
// this key has a non-blank value.
constexpr std::string_view kBrokerKey = "OLMC PO Broker";

// The settings of a new family: the keys of C:\FileLoc and their family paths.
struct FamilyFile {
  std::string_view key;
  std::string_view path;
};
// Init walks this table twice, first to make each folder and then to write each key, so every
// entry yields one folder and one key of C:\FileLoc.
constexpr FamilyFile kNewFamily[] = {
    {"Temporary path", "C:\\Temp"},
    {"STATUS", "C:\\OLM\\STATUS"},
    {"OLMC Data variables", "C:\\OLM\\DataVars"},
    {"OLMC PO Input", "C:\\OLM\\postoffice\\input.POF"},
    {"Trawlix interface", "C:\\OLM\\trawlix\\Trawlix.interface.POF"},
};

// Everything before the last backslash: "C:\OLM\postoffice\input.POF" gives "C:\OLM\postoffice",
// "C:\Temp" gives "C:", and a path with no backslash gives an empty string.
std::string FolderOf(std::string_view path) {
  const size_t cut = path.rfind('\\');
  return std::string(path.substr(0, cut == std::string_view::npos ? 0 : cut));
}

R Init(Context& ctx, const CommandCall& call) {
  const std::string local_id = call.Value("local-id").value_or(std::string(kDefaultLocalId));
  // A blank ID (only whitespace, by Trim) and any ID holding '=', a CR, an LF, '[' or ']' are
  // refused as a usage error before anything is touched.
  if (Trim(local_id).empty() || local_id.find_first_of("=\r\n[]") != std::string::npos) {
    return R::UsageError("--local-id '" + local_id + "' cannot be a computer's ID");
  }
  Env& env = ctx.env;
  // The family test is the existence of C:\FileLoc alone; when it exists init returns
  // kFamilyExistsStatus before any write, so a second init leaves the first family as it was.
  if (env.Stat(kFileLocations)) {
    R r;
    r.status = kFamilyExistsStatus;
    r.error = "init: a family is here already (" + env.HostPath(kFileLocations) +
              " exists); nothing changed";
    return r;
  }
  // The root is made before drive C:'s folder; a failure of either is reported against "C:\".
  if (Status s = env.CreateFamilyRoot(); !s.ok()) {
    return WriteFailedAt(ctx, "init", "C:\\", s);
  }
  if (Status s = env.CreateFolder("C:\\"); !s.ok()) return WriteFailedAt(ctx, "init", "C:\\", s);
  // The folders first, then the files, then the keys that name them: a family that is
  // named is whole.
  for (const FamilyFile& f : kNewFamily) {
    // The temporary path names a folder itself, so it is made as it stands, since FolderOf would
    // cut "C:\Temp" down to "C:"; every other path names a file, so its parent folder is made.
    const std::string folder = f.key == "Temporary path" ? std::string(f.path) : FolderOf(f.path);
    if (Status s = env.CreateFolder(folder); !s.ok()) {
      return WriteFailedAt(ctx, "init", folder, s);
    }
  }
  // Set reports nothing itself; its outcome is read back through last_write_status right after
  // each call, before another write can replace it.
  auto set = [&](std::string_view databank, std::string_view key, std::string_view value) {
    ctx.data.Set(databank, key, value);
    return ctx.data.last_write_status();
  };
  const std::string status_path = "C:\\OLM\\STATUS";
  // The STATUS databank gets the local ID and the pulse before C:\FileLoc names it.
  if (Status s = set(status_path, "Local ID", local_id); !s.ok()) {
    return WriteFailedAt(ctx, "init", status_path, s);
  }
  // A pulse of 1000, which status shows as "1000 ms".
  if (Status s = set(status_path, "Pulse", "1000"); !s.ok()) {
    return WriteFailedAt(ctx, "init", status_path, s);
  }
  // The data-variables databank exists from the start, so the service and olm search
  // find it.
  ctx.data.CreateDatabank("C:\\OLM\\DataVars");
  if (Status s = ctx.data.last_write_status(); !s.ok()) {
    return WriteFailedAt(ctx, "init", "C:\\OLM\\DataVars", s);
  }
  // The first key that fails stops init; the keys written before it are not undone.
  for (const FamilyFile& f : kNewFamily) {
    if (Status s = set(kFileLocations, f.key, f.path); !s.ok()) {
      return WriteFailedAt(ctx, "init", kFileLocations, s);
    }
  }
  return R::Text("made a family at " + env.HostPath("C:\\") + " for computer " + local_id +
                 "; start the service with trawlix");
}

// The depth of an interface file: its entries and bytes.
struct Depth {
  // False when the path is missing or is a folder; then entries and bytes stay 0.
  bool exists = false;
  int64_t entries = 0;
  int64_t bytes = 0;
};

// Bytes come from Stat and are kept even when the read fails, leaving entries at 0. Each line
// starting with "---" counts as one entry; example: lines "a", "---", "b", "---" give two headers
// plus one for "a" before the first, so 3 entries.
Depth DepthOf(Env& env, const std::string& path) {
  Depth d;
  auto info = env.Stat(path);
  if (!info || info->is_folder) return d;
  d.exists = true;
  d.bytes = info->length;
  std::string contents;
  if (!env.ReadFile(path, &contents).ok()) return d;
  LineReader reader(contents, LineEnds::kInterface);
  Line line;
  bool before_header = false;
  while (reader.Next(&line)) {
    if (line.text.starts_with("---")) {
      ++d.entries;
    } else if (d.entries == 0 && !line.text.empty()) {
      before_header = true;  // lines before the first header are an entry of their own
    }
  }
  if (before_header) ++d.entries;
  return d;
}

// running is true for every state but kNotRunning, so a stale program counts as running; state
// keeps the difference for display.
struct Program {
  std::string name;
  bool running = false;
  RunState state = RunState::kNotRunning;
  std::string last_login, path;
};

// The programs the STATUS databank knows: every key "<name> running".
std::vector<Program> Programs(Context& ctx) {
  std::vector<Program> programs;
  // LocateStatusDatabank runs first so that status_path names the STATUS databank in use.
  ctx.registry.LocateStatusDatabank();
  const std::string status = ctx.registry.status_path();
  const int32_t lines = ctx.data.NumberOfLines(status);
  for (int32_t n = 1; n <= lines; ++n) {
    const LineEntry e = ctx.data.QueryByLineNumber(status, n);
    constexpr std::string_view kSuffix = " running";
    // The key must be longer than " running" and end in it, compared case-insensitively through
    // the code page: "Trawlix Running" yields "Trawlix", while a key of exactly " running" is
    // skipped.
    if (e.Key.size() <= kSuffix.size() ||
        !ctx.env.code_page().EqualsIgnoreCase(
            std::string_view(e.Key).substr(e.Key.size() - kSuffix.size()), kSuffix)) {
      continue;
    }
    const std::string name = e.Key.substr(0, e.Key.size() - kSuffix.size());
    // A second key naming the same program in another letter case is skipped; the first line wins.
    if (std::any_of(programs.begin(), programs.end(), [&](const Program& p) {
          return ctx.env.code_page().EqualsIgnoreCase(p.name, name);
        })) {
      continue;
    }
    Program p;
    p.name = name;
    p.state = CheckRunState(ctx.env, ctx.registry, name);
    p.running = p.state != RunState::kNotRunning;
    // Date and time are joined by a space and trimmed, so when both are empty last_login is empty
    // and the text output leaves out "last login".
    p.last_login = TrimCopy(ctx.registry.GetRunDate(name) + " " + ctx.registry.GetRunTime(name));
    p.path = ctx.registry.GetRunPath(name);
    programs.push_back(std::move(p));
  }
  return programs;
}

struct Queue {
  std::string name;  // the key of C:\FileLoc
  std::string path;
  Depth depth;
};

// The interface files that C:\FileLoc names: the post office's input and every
// "<App> interface".
std::vector<Queue> Queues(Context& ctx) {
  std::vector<Queue> queues;
  const int32_t lines = ctx.data.NumberOfLines(kFileLocations);
  for (int32_t n = 1; n <= lines; ++n) {
    const LineEntry e = ctx.data.QueryByLineNumber(kFileLocations, n);
    const CodePage& cp = ctx.env.code_page();
    // 10 is the length of " interface"; the key must be longer than it, as "Trawlix interface" is.
    const bool interface =
        e.Key.size() > 10 &&
        cp.EqualsIgnoreCase(std::string_view(e.Key).substr(e.Key.size() - 10), " interface");
    if (!interface && !cp.EqualsIgnoreCase(e.Key, kPostOfficeInputKey)) continue;
    // A key with a blank value names no file and is left out.
    if (Trim(e.Value).empty()) continue;
    // The trimmed value goes through ResolveInterfacePath, and the depth is measured at the
    // resolved path.
    const std::string path = ctx.file.ResolveInterfacePath(TrimCopy(e.Value));
    queues.push_back({e.Key, path, DepthOf(ctx.env, path)});
  }
  return queues;
}

R StatusCommand(Context& ctx, const CommandCall& call) {
  Env& env = ctx.env;
  const CodePage& cp = env.code_page();
  // Without C:\FileLoc there is nothing to show; the result carries kNotSetUpStatus and points to
  // olm init.
  if (!env.Stat(kFileLocations)) {
    R r;
    r.status = kNotSetUpStatus;
    r.error = "status: there is no family at " + env.HostPath("C:\\") + " (" +
              env.HostPath(kFileLocations) + " is missing; olm init makes a family)";
    return r;
  }
  const std::string local_id = ctx.registry.GetLocalID();
  const std::string pulse = TrimCopy(ctx.data.Query(ctx.registry.status_path(), "Pulse"));
  const std::vector<Program> programs = Programs(ctx);
  const std::vector<Queue> queues = Queues(ctx);
  const std::string broker_file = TrimCopy(ctx.data.Query(kFileLocations, kBrokerKey));
  BrokerSettings broker;
  std::string broker_problem;
  // Reading the settings may fill broker_problem instead of broker; both outputs then show the
  // problem in place of host and port.
  if (!broker_file.empty()) ReadBrokerSettings(env, broker_file, &broker, &broker_problem);
  // Messages sent through the broker whose receivers have not confirmed them yet.
  const std::string po_input = TrimCopy(ctx.data.Query(kFileLocations, kPostOfficeInputKey));
  // The count is read from a file beside the post office input, its path plus ".unconfirmed"; with
  // no input key the count is 0.
  const size_t unconfirmed =
      po_input.empty() ? 0 : Unconfirmed::CountIn(env, po_input + ".unconfirmed");
  // The logs lie in each program's application folder.
  std::vector<std::string> log_folders = {env.HostPath(env.ApplicationFolder())};
  // Paths without a backslash give no folder. Folders are compared as host paths, so programs
  // sharing one add it once; example: "C:\OLM\Shop\shop.exe" adds the host path of "C:\OLM\Shop".
  for (const Program& p : programs) {
    if (p.path.empty() || p.path.find('\\') == std::string::npos) continue;
    const std::string folder = env.HostPath(FolderOf(p.path));
    if (!folder.empty() &&
        std::find(log_folders.begin(), log_folders.end(), folder) == log_folders.end()) {
      log_folders.push_back(folder);
    }
  }

  // Databank values go through the code page's ToUtf8 before entering JSON; host paths are added
  // as they are.
  if (call.Flag("json")) {
    JsonObject o;
    o.Add("root", env.HostPath("C:\\"));
    o.Add("local_id", cp.ToUtf8(local_id));
    o.Add("pulse", cp.ToUtf8(pulse));
    o.Add("status_databank", env.HostPath(ctx.registry.status_path()));
    std::vector<std::string> list;
    for (const Program& p : programs) {
      JsonObject po;
      po.Add("name", cp.ToUtf8(p.name))
          .AddBool("running", p.running)
          .AddBool("stale", p.state == RunState::kStale)
          .Add("state", RunStateText(p.state))
          .Add("last_login", cp.ToUtf8(p.last_login))
          .Add("path", cp.ToUtf8(p.path));
      list.push_back(po.Text());
    }
    // list holds each program's finished object text, and is cleared to be reused for the queues.
    o.AddRaw("programs", JsonList(list));
    list.clear();
    for (const Queue& q : queues) {
      JsonObject qo;
      qo.Add("name", cp.ToUtf8(q.name)).Add("path", env.HostPath(q.path));
      qo.AddBool("exists", q.depth.exists)
          .AddNumber("entries", q.depth.entries)
          .AddNumber("bytes", q.depth.bytes);
      list.push_back(qo.Text());
    }
    o.AddRaw("queues", JsonList(list));
    // broker is null when C:\FileLoc names no settings, and an object with only settings and
    // problem when they could not be read.
    if (broker_file.empty()) {
      o.AddNull("broker");
    } else {
      JsonObject bo;
      bo.Add("settings", env.HostPath(broker_file));
      if (broker_problem.empty()) {
        // TLS counts as on whenever the settings name a CA file.
        bo.Add("host", broker.host)
            .AddNumber("port", broker.port)
            .AddBool("tls", !broker.ca_file.empty())
            .AddNumber("unconfirmed", static_cast<long long>(unconfirmed));
      } else {
        bo.Add("problem", broker_problem);
      }
      o.AddRaw("broker", bo.Text());
    }
    o.AddRaw("logs", JsonStringList(log_folders));
    R r;
    r.output = o.Text() + "\n";
    return r;
  }

  std::string out;
  // Labels in a column, values filled to the terminal's width (a path stays whole).
  const size_t width = HelpWidth(env.TerminalColumns());
  constexpr size_t kValueColumn = 21;
  auto row = [&](std::string_view label, std::string_view value) {
    std::string line = "  " + std::string(label);
    // The label is padded to column 21 with at least one space after it: "  Local ID" (10
    // characters) grows to 21, while a 25-character label gives 28, and the value starts at that
    // column.
    line.resize(std::max<size_t>(line.size() + 1, kValueColumn), ' ');
    out += line + FillText(value, width, kValueColumn, line.size()) + "\n";
  };
  out += "Family at " + env.HostPath("C:\\") + "\n";
  row("Local ID", local_id.empty() ? "(none)" : local_id);
  row("Pulse", pulse.empty() ? "(none)" : pulse + " ms");
  row("STATUS", env.HostPath(ctx.registry.status_path()));
  out += "\nPrograms:\n";
  if (programs.empty()) out += "  (none registered)\n";
  for (const Program& p : programs) {
    std::string state(RunStateText(p.state));
    if (p.state == RunState::kStale) state += " (flag Yes, but its process is gone)";
    row(p.name, state + (p.last_login.empty() ? "" : ", last login " + p.last_login));
  }
  out += "\nInterface files:\n";
  if (queues.empty()) out += "  (none named)\n";
  for (const Queue& q : queues) {
    // With no file the depth is not shown; otherwise a count of 1 takes the singular "entry".
    row(q.name, !q.depth.exists ? "empty (no file yet)"
                                : std::to_string(q.depth.entries) +
                                      (q.depth.entries == 1 ? " entry, " : " entries, ") +
                                      std::to_string(q.depth.bytes) + " bytes");
    // An empty label puts the host path on its own line, under the value column.
    row("", env.HostPath(q.path));
  }
  out += "\nPost office broker:\n";
  if (broker_file.empty()) {
    out += "  none (messages for other computers need \"OLMC PO Broker\" in C:\\FileLoc)\n";
  } else if (!broker_problem.empty()) {
    row("settings", env.HostPath(broker_file) + ": " + broker_problem);
  } else {
    row("broker", broker.host + ":" + std::to_string(broker.port) +
                      (broker.ca_file.empty() ? " (no TLS)" : " (TLS)"));
    row("settings", env.HostPath(broker_file));
    row("unconfirmed", std::to_string(unconfirmed) +
                           (unconfirmed == 1 ? " message sent waits" : " messages sent wait") +
                           " for the receiver's receipt");
  }
  out += "\nLogs:\n";
  for (const std::string& f : log_folders) out += "  " + f + "\n";
  R r;
  r.output = out;
  return r;
}

}  // namespace

// BeginGroup names the group of the commands added after it, so help and the man page list init
// and status together under "Family".
void AddFamilyCommands(CommandTable& t) {
  t.BeginGroup("Family");
  t.AddWithOptions("init", "[--local-id ID]",
                   "makes a working family in an empty root: the C:\\FileLoc keys, the STATUS "
                   "databank with this computer's ID (default 127.0.0.1) and a pulse, the "
                   "data-variables databank; refuses a root that holds a family (exit 7)",
                   Init);
  t.AddWithOptions("status", "[--json]",
                   "this computer's ID and pulse, the registered programs (running, or stale: "
                   "flag Yes but the process gone), the interface files and their depth, the "
                   "post office's broker and where the logs are",
                   StatusCommand);
}

}  // namespace olm
