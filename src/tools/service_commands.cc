// olm commands around the search service: a requester (search) and the post office
// stand-in (postoffice).
#include <cmath>
#include <sstream>

#include "postoffice/broker_relay.h"
#include "postoffice/postoffice.h"
#include "registry/run_lock.h"
#include "service/service_texts.h"
#include "text/json.h"
#include "text/text.h"
#include "tools/answer_wait.h"
#include "tools/commands.h"

namespace olm {
namespace {

using R = CommandResult;

// Exit statuses of search beyond found (0) and none found (1).
constexpr int kSearchError = 3;
constexpr int kNoAnswer = 4;

R Failure(int status, const std::string& message) {
  R r;
  r.status = status;
  r.output.clear();
  r.error = message;
  return r;
}

// What search prints with --json: the results and how the search ended.
std::string SearchJson(Context& ctx, std::string_view databank, std::string_view keyword,
                       std::string_view standard, std::string_view to, std::string_view outcome,
                       const std::vector<std::string>& found, std::string_view error) {
  const CodePage& cp = ctx.env.code_page();
  std::vector<std::string> results;
  for (const std::string& f : found) results.push_back(cp.ToUtf8(f));
  JsonObject o;
  o.AddRaw("results", JsonStringList(results));
  o.AddNumber("count", static_cast<long long>(found.size()));
  o.Add("outcome", outcome);
  o.Add("databank", cp.ToUtf8(databank)).Add("keyword", cp.ToUtf8(keyword));
  if (!standard.empty()) o.Add("standard", cp.ToUtf8(standard));
  if (!to.empty()) o.Add("to", cp.ToUtf8(to));
  if (!error.empty()) o.Add("error", cp.ToUtf8(error));
  return o.Text() + "\n";
}

R Search(Context& ctx, const CommandCall& call) {
  double timeout = 10;
  if (auto t = call.Value("timeout")) {
    char* end = nullptr;
    timeout = std::strtod(t->c_str(), &end);
    if (end == t->c_str() || *end != '\0' || !(timeout >= 0) || !std::isfinite(timeout)) {
      return R::UsageError("--timeout wants a number of seconds, not '" + *t + "'");
    }
  }
  const std::optional<std::string> app = call.Value("standard");
  const std::optional<std::string> to = call.Value("to");
  const bool json = call.Flag("json");
  const std::string& databank = call.args[0];
  const std::string& keyword = call.args[1];
  const std::string name = app ? *app + " " + databank : databank;
  const std::string request =
      app ? "STANDARD, " + *app + ", " + databank + ", " + keyword : databank + ", " + keyword;
  // A search that ends without results: its reason on standard error, and with --json
  // the outcome on standard output too.
  auto ended = [&](int status, std::string_view outcome, const std::string& why) {
    R r = Failure(status, "search: " + why);
    if (json) {
      r.output =
          SearchJson(ctx, databank, keyword, app.value_or(""), to.value_or(""), outcome, {}, why);
    }
    return r;
  };

  const std::string answers = ctx.data.Query(kFileLocations, kDataVariablesKey);
  if (answers.empty()) {
    return ended(kNotSetUpStatus, "not set up",
                 "\"C:\\FileLoc\" names no \"OLMC Data variables\" (olm init makes a family)");
  }
  std::string inbox;  // where the request goes: the service's interface, or the post office
  if (!to) {
    inbox = ctx.data.Query(kFileLocations, std::string(kServiceApp) + " interface");
    if (inbox.empty()) {
      return ended(kNotSetUpStatus, "not set up",
                   "\"C:\\FileLoc\" names no \"Trawlix interface\" (has the service ever run "
                   "here? olm init makes a family)");
    }
    // Nobody would answer: say so now rather than after the whole timeout.
    switch (CheckRunState(ctx.env, ctx.registry, kServiceApp)) {
      case RunState::kNotRunning:
        return ended(kNoAnswer, "not running",
                     "Trawlix is not running here (\"Trawlix running\" in " +
                         ctx.env.HostPath(ctx.registry.status_path()) +
                         " is not Yes); start it with trawlix");
      case RunState::kStale:
        return ended(kNoAnswer, "not running",
                     "Trawlix is registered as running, but no Trawlix holds its lock " +
                         ctx.env.HostPath(RunLockPath(ctx.registry, kServiceApp)) +
                         ": it ended without unregistering; start it with trawlix");
      case RunState::kRunning:
      case RunState::kUnverified:
        break;
    }
  }
  const std::string completed = name + " searching completed";
  ctx.data.RemoveEntry(answers, completed);

  const std::string local_id = ctx.registry.GetLocalID();
  std::string result_list;
  std::string entry;  // the entry appended to inbox, to take back when no answer comes
  if (to) {
    inbox = ctx.io.PostOfficeInput();
    const std::string text = std::string(kServiceApp) + ": " + request;
    std::string source = local_id;
    if (Status s = ctx.io.SendMessage(source, *to, text); !s.ok()) {
      return WriteFailedAt(ctx, "search", inbox, s);
    }
    // The entry as SendMessage wrote it (its envelope for another computer).
    entry = ctx.file.MakeSourceHeader(source, "SENDTO [" + *to + "] " + text);
    result_list = *to + "'s " + name + " search result";
  } else {
    std::string source = local_id;
    entry = ctx.file.MakeSourceHeader(source, request);
    if (Status s = ctx.file.WriteEntry(inbox, entry); !s.ok()) {
      return WriteFailedAt(ctx, "search", inbox, s);
    }
    result_list = app ? local_id + "'s " + name + " search result" : name + " search result";
  }

  if (ctx.env.StandardErrorIsTerminal()) {
    std::ostringstream wait;
    wait << "search: waiting up to " << timeout << " s for "
         << (to ? "the Trawlix of computer " + *to + " (through the post office)"
                : std::string("Trawlix"))
         << " to set \"" << completed << "\" in " << ctx.env.HostPath(answers) << " ...";
    call.Note(wait.str());
  }
  const Answer answer = AnswerWait(ctx, answers, completed).Wait(timeout);
  if (answer == Answer::kTimeout || answer == Answer::kStopped) {
    // Our request, still queued, would be answered long after anyone looks: take it back.
    const bool withdrawn = ctx.file.WithdrawEntry(inbox, entry);
    std::string why =
        answer == Answer::kStopped ? "stopped before the answer came" : "no answer in time";
    if (!to && answer == Answer::kTimeout) {
      why += "; Trawlix is " +
             std::string(RunStateText(CheckRunState(ctx.env, ctx.registry, kServiceApp))) + " here";
    }
    why += withdrawn ? "; the request was taken back" : "; the request had been taken already";
    return ended(kNoAnswer, "no answer", why);
  }
  if (answer == Answer::kError) return ended(kSearchError, "error", "databank not found");
  std::vector<std::string> found;
  const int32_t next = ctx.data.NextFreeSerial(answers, result_list);
  for (int32_t i = 1; i < next; ++i) {
    found.push_back(ctx.data.Query(answers, result_list + std::to_string(i)));
  }
  if (json) {
    R r = R::Lines(found);
    r.output = SearchJson(ctx, databank, keyword, app.value_or(""), to.value_or(""),
                          found.empty() ? "none" : "found", found, "");
    return r;
  }
  return R::Lines(found);
}

R PostOfficeCommand(Context& ctx, const CommandCall& call) {
  // Problems go to standard error as they happen (the journal of a service), as well as
  // into the post office's log.
  PostOffice office(
      ctx, call.Values("peer"), [&](std::string_view text) { call.Print(text); },
      [&](std::string_view line) { call.Note("postoffice: " + std::string(line)); });
  std::string why;
  if (!LinkBrokerFromSettings(ctx, office, call.Value("broker"), &why)) {
    office.Log(why);
    return R::UsageError(why);
  }
  if (!office.Run(call.Flag("once"))) {
    // Said once more as the reason of the exit status: a run that could not reach the
    // broker must not look like one that delivered everything.
    return Failure(kNoBrokerStatus, "postoffice: " + office.BrokerProblem() +
                                        "; what is for other computers stays in the input");
  }
  return R::Nothing();
}

}  // namespace

void AddServiceCommands(CommandTable& t) {
  t.BeginGroup("Search service");
  t.AddWithOptions(
      "search", "[--timeout S] [--standard APP] [--to ID] [--json] DATABANK KEYWORD",
      "asks the search service (of computer ID) and prints what it found (--json: as JSON); "
      "exit 0 found, 1 none, 3 databank not found, 4 no answer (the service is not running, "
      "or did not answer in time), 6 the family is not set up for searching",
      Search);
  t.AddWithOptions("postoffice", "[--once] [--peer ROOT]... [--broker HOST[:PORT]]",
                   "routes the post office's input to this computer and the --peer roots until "
                   "stopped (--once: until the input is empty); other computers through the "
                   "MQTT broker (--broker, or the settings file under \"OLMC PO Broker\"); "
                   "problems on standard error as well as in PostOffice.log; exit 8 when "
                   "--once could not reach the broker or the broker refused this computer",
                   PostOfficeCommand);
}

}  // namespace olm
