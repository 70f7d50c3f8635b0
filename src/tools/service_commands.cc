// olm commands around the search service: a requester (search) and the post office
// stand-in (postoffice).
#include <cmath>

#include "postoffice/broker_relay.h"
#include "postoffice/postoffice.h"
#include "service/service_texts.h"
#include "text/text.h"
#include "tools/commands.h"

namespace olm {
namespace {

using R = CommandResult;

// Exit statuses of search beyond found (0) and none found (1).
constexpr int kSearchError = 3;
constexpr int kNoAnswer = 4;
// How often the answer is looked at when no change of the data-variables databank was
// seen (changes wake the wait at once).
constexpr int kAnswerLookMs = 100;

R Failure(int status, const std::string& message) {
  R r;
  r.status = status;
  r.output.clear();
  r.error = message;
  return r;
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
  const std::string& databank = call.args[0];
  const std::string& keyword = call.args[1];
  const std::string name = app ? *app + " " + databank : databank;
  const std::string request =
      app ? "STANDARD, " + *app + ", " + databank + ", " + keyword : databank + ", " + keyword;

  const std::string answers = ctx.data.Query(kFileLocations, kDataVariablesKey);
  if (answers.empty()) {
    return Failure(kNoAnswer, "search: \"C:\\FileLoc\" names no \"OLMC Data variables\"");
  }
  const std::string completed = name + " searching completed";
  ctx.data.RemoveEntry(answers, completed);

  const std::string local_id = ctx.registry.GetLocalID();
  std::string result_list;
  if (to) {
    std::string source;
    if (Status s = ctx.io.SendMessage(source, *to, std::string(kServiceApp) + ": " + request);
        !s.ok()) {
      return R::WriteFailed("search", ctx.env.HostPath(ctx.io.PostOfficeInput()), s);
    }
    result_list = *to + "'s " + name + " search result";
  } else {
    const std::string inbox =
        ctx.data.Query(kFileLocations, std::string(kServiceApp) + " interface");
    if (inbox.empty()) {
      return Failure(kNoAnswer,
                     "search: \"C:\\FileLoc\" names no \"Trawlix interface\" (has "
                     "the service ever run here?)");
    }
    std::string source = local_id;
    if (Status s = ctx.file.WriteEntry(inbox, ctx.file.MakeSourceHeader(source, request));
        !s.ok()) {
      return R::WriteFailed("search", ctx.env.HostPath(inbox), s);
    }
    result_list = app ? local_id + "'s " + name + " search result" : name + " search result";
  }

  // Waits for the answer, woken by changes of the data-variables databank.
  Window& window = ctx.env.window();
  window.WatchFile(answers);
  window.SetTimerInterval(kAnswerLookMs);
  const double deadline = ctx.env.MonotonicSeconds() + timeout;
  std::string state;
  for (;;) {
    state = ctx.env.code_page().Upper(Trim(ctx.data.Query(answers, completed)));
    if (state == "YES" || state == "ERROR") break;
    if (ctx.env.MonotonicSeconds() >= deadline) {
      const bool running = ctx.registry.IsRunning(kServiceApp);
      return Failure(kNoAnswer, "search: no answer in time; Trawlix is " +
                                    std::string(running ? "" : "not ") + "registered as running" +
                                    (to ? " here" : ""));
    }
    if (window.WaitForTick() == Window::Wake::kClosed) {
      return Failure(kNoAnswer, "search: stopped before the answer came");
    }
  }
  if (state == "ERROR") return Failure(kSearchError, "search: databank not found");
  std::vector<std::string> found;
  const int32_t next = ctx.data.NextFreeSerial(answers, result_list);
  for (int32_t i = 1; i < next; ++i) {
    found.push_back(ctx.data.Query(answers, result_list + std::to_string(i)));
  }
  return R::Lines(found);
}

R PostOfficeCommand(Context& ctx, const CommandCall& call) {
  PostOffice office(ctx, call.Values("peer"), [&](std::string_view text) { call.Print(text); });
  std::string why;
  if (!LinkBrokerFromSettings(ctx, office, call.Value("broker"), &why)) {
    office.Log(why);
    return R::UsageError(why);
  }
  office.Run(call.Flag("once"));
  return R::Nothing();
}

}  // namespace

void AddServiceCommands(CommandTable& t) {
  t.BeginGroup("Search service");
  t.AddWithOptions(
      "search", "[--timeout S] [--standard APP] [--to ID] DATABANK KEYWORD",
      "asks the search service (of computer ID) and prints what it found; exit 0 found, 1 "
      "none, 3 databank not found, 4 no answer in time",
      Search);
  t.AddWithOptions("postoffice", "[--once] [--peer ROOT]... [--broker HOST[:PORT]]",
                   "routes the post office's input to this computer and the --peer roots until "
                   "stopped (--once: until the input is empty); other computers through the "
                   "MQTT broker (--broker, or the settings file under \"OLMC PO Broker\")",
                   PostOfficeCommand);
}

}  // namespace olm
