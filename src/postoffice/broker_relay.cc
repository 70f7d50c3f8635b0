// The broker relay over MqttLink. Without libmosquitto this file only says that the
// post office was built without it.
#include "postoffice/broker_relay.h"

#ifdef OLM_WITH_MQTT

#include <cstdlib>
#include <deque>
#include <vector>

#include "messaging/entry_format.h"
#include "postoffice/mqtt/mqtt_link.h"
#include "postoffice/relay_format.h"
#include "postoffice/unconfirmed.h"

namespace olm {
namespace {

constexpr std::string_view kLog = "PostOffice.log";
#ifdef OLM_TEST_HOOKS
constexpr int kTestHookExit = 86;
#endif

class MqttRelay : public BrokerRelay {
 public:
  MqttRelay(Context& ctx, std::unique_ptr<MqttLink> link, std::string local_id,
            const std::string& input_path, const BrokerSettings& settings,
            std::function<void(std::string_view)> journal)
      : ctx_(ctx),
        link_(std::move(link)),
        local_id_(std::move(local_id)),
        journal_(std::move(journal)),
        seen_(ctx.env, input_path + ".seen"),
        pending_(ctx.env, input_path + ".pending"),
        unconfirmed_(ctx.env, input_path + ".unconfirmed",
                     {.resend_seconds = static_cast<double>(settings.receipt_seconds)}) {
    seen_.Load();
    unconfirmed_.Load();
    last_activity_ = ctx_.env.MonotonicSeconds();
  }

  bool Send(std::string_view to, std::string_view entry, double seconds,
            std::string* why) override {
    std::string id = pending_.IdFor(entry);
    const std::string payload = FramePayload(id, entry);
    // A receipt may come in the same read as the acknowledgement, before it is seen.
    sending_ = {id, std::string(to), false};
    double end = ctx_.env.MonotonicSeconds() + seconds;
    int mid = 0;
    bool published = false;
    while (ctx_.env.MonotonicSeconds() < end && !ctx_.env.CloseRequested()) {
      if (!published) {
        if (link_->connected()) {
          published = link_->Publish(TopicTo(to, local_id_), payload, &mid, why);
        }
      } else if (link_->Acknowledged(mid)) {
        // The broker has it; the receiver has not written it down yet. Kept, before the
        // entry leaves the input, until its receipt comes.
        if (!sending_.confirmed) {
          // One line a message, so only in the log (a receiver without receipts would
          // fill the journal).
          for (const Unconfirmed::Message& m : unconfirmed_.Add(id, to, payload)) {
            ctx_.file.WriteLog(kLog, "Gave up waiting for the receipt of message " + m.id + " to " +
                                         m.to + ": " + std::to_string(unconfirmed_.size()) +
                                         " messages wait for theirs already");
          }
        }
        sending_ = {};
        return true;
      }
      // A publish lost with the connection is made again on the next one, under the
      // same identity.
      if (published && !link_->connected()) published = false;
      link_->Wait(0.05);
      TakeArrivals();
      NoteProblems();
    }
    sending_ = {};
    if (!link_->connected()) {
      *why =
          "not connected to the broker" + (last_problem_.empty() ? "" : " (" + last_problem_ + ")");
    } else if (why->empty()) {
      *why = "no acknowledgement from the broker";
    }
    return false;
  }

  void Sent() override { pending_.Clear(); }

  bool Next(Arrival* out) override {
    TakeArrivals();
    if (accepted_.empty()) return false;
    *out = std::move(accepted_.front().arrival);
    current_id_ = std::move(accepted_.front().id);
    current_from_ = out->source;
    accepted_.pop_front();
    return true;
  }

  void Delivered() override {
    if (current_id_.empty()) return;
    seen_.Add(current_id_);
#ifdef OLM_TEST_HOOKS
    // End-to-end tests kill the office here: written down, not yet confirmed.
    if (ctx_.env.GetVariable("OLM_TEST_EXIT_BEFORE_RECEIPT")) std::_Exit(kTestHookExit);
#endif
    SendReceipt(current_from_, current_id_);
    current_id_.clear();
  }

  void Wait(double seconds) override {
    link_->Wait(seconds);
    TakeArrivals();
    NoteProblems();
  }
  bool WatchFile(const std::string& host_path) override {
    return link_->WatchFile(host_path);
  }
  bool connected() const override {
    return link_->connected();
  }
  double quiet_seconds() const override {
    return ctx_.env.MonotonicSeconds() - last_activity_;
  }
  std::string last_problem() const override {
    return last_problem_;
  }

 private:
  struct Accepted {
    std::string id;
    Arrival arrival;
  };

  void NoteProblems() {
    bool now = link_->connected();
    if (now != was_connected_) {
      was_connected_ = now;
      last_activity_ = ctx_.env.MonotonicSeconds();
      Tell(now ? "Connected to the broker as " + local_id_ : "Lost the broker; reconnecting");
      if (now) last_problem_.clear();
    }
    std::string problem = link_->TakeProblem();
    if (!problem.empty() && problem != last_problem_) Tell(problem);
    if (!problem.empty()) last_problem_ = problem;
    ResendUnconfirmed();
  }

  // Sends again, under the same identity, what waited a period for its receipt.
  void ResendUnconfirmed() {
    if (!link_->connected()) return;  // due still: sent once the link is back
    std::vector<Unconfirmed::Message> given_up;
    for (const Unconfirmed::Message& m : unconfirmed_.TakeDue(&given_up)) {
      std::string why;
      if (!link_->Publish(TopicTo(m.to, local_id_), m.payload, nullptr, &why)) {
        ctx_.file.WriteLog(kLog,
                           "Could not send message " + m.id + " to " + m.to + " again: " + why);
        continue;
      }
      ctx_.file.WriteLog(kLog, "Sent message " + m.id + " to " + m.to + " again (send " +
                                   std::to_string(m.sends) + "): no receipt yet");
    }
    for (const Unconfirmed::Message& m : given_up) {
      ctx_.file.WriteLog(kLog, "Gave up waiting for the receipt of message " + m.id + " to " +
                                   m.to + " after " + std::to_string(m.sends) +
                                   " sends (does its post office send receipts?)");
    }
  }

  // Tells the sender that message `id` needs no sending again. Lost with the link: the
  // sender then sends it again, and the repeat is confirmed.
  void SendReceipt(const std::string& to, const std::string& id) {
    std::string why;
    if (!link_->connected() ||
        !link_->Publish(TopicTo(to, local_id_), ReceiptPayload(id), nullptr, &why)) {
      ctx_.file.WriteLog(kLog, "Could not confirm message " + id + " to " + to +
                                   (why.empty() ? ": not connected" : ": " + why));
    }
  }

  // A receipt from computer `from`: it must name a message of ours to that computer.
  void TakeReceipt(const std::string& from, std::string_view payload) {
    std::string id;
    if (!ParseReceipt(payload, &id)) {
      ctx_.file.WriteLog(kLog, "Ignored a receipt from " + from + ": not a message identity");
    } else if (id == sending_.id && from == sending_.to) {
      sending_.confirmed = true;
    } else if (!unconfirmed_.Confirm(id, from)) {
      ctx_.file.WriteLog(kLog, "Ignored a receipt from " + from + " for message " + id +
                                   ": no message of ours to " + from + " waits for it");
    }
  }
  void Tell(const std::string& line) {
    ctx_.file.WriteLog(kLog, line);
    if (journal_) journal_(line);
  }

  // Checks each message that came in: framing, repeats, and that its source header names
  // the computer whose topic it came on (the broker's ACL vouches for the topic).
  void TakeArrivals() {
    auto& inbox = link_->inbox();
    while (!inbox.empty()) {
      MqttMessage m = std::move(inbox.front());
      inbox.pop_front();
      last_activity_ = ctx_.env.MonotonicSeconds();
      std::string to, from, id, entry;
      if (m.payload.size() > kMaxPayloadBytes) {
        ctx_.file.WriteLog(kLog, "Dropped a message on topic " + m.topic + ": " +
                                     std::to_string(m.payload.size()) + " bytes, over the " +
                                     std::to_string(kMaxPayloadBytes) + " a message may have");
        continue;
      }
      if (!ParseTopic(m.topic, &to, &from) || to != local_id_) {
        ctx_.file.WriteLog(kLog,
                           "Dropped a message on topic " + m.topic + ": not for " + local_id_);
        continue;
      }
      if (IsReceipt(m.payload)) {
        TakeReceipt(from, m.payload);
        continue;
      }
      if (!UnframePayload(m.payload, &id, &entry)) {
        ctx_.file.WriteLog(kLog, "Dropped a message from " + from + ": no message identity");
        continue;
      }
      if (seen_.Seen(id) || Queued(id)) {
        ctx_.file.WriteLog(kLog, "Dropped a repeat of message " + id + " from " + from);
        // Its receipt may have been lost: the sender hears again that it is done. One
        // still queued here is confirmed once it is written down.
        if (seen_.Seen(id)) SendReceipt(from, id);
        continue;
      }
      // One message is one entry: a text that the receiver's readers would split into
      // two could carry a second sender and message of its own.
      if (const std::string_view why = WhyNotOneEntry(entry); !why.empty()) {
        ctx_.file.WriteLog(kLog, "Rejected message " + id + " from " + from +
                                     ": it would be more than one entry (" + std::string(why) +
                                     ")");
        Settle(from, id);
        continue;
      }
      bool has_header = HasSourceHeader(entry);
      SourcedMessage parsed;
      if (has_header) parsed = SplitSourceHeader(entry);
      if (!has_header || parsed.Source != from) {
        ctx_.file.WriteLog(kLog, "Rejected message " + id + " that came from " + from +
                                     ": its source header names " +
                                     (has_header ? "\"" + parsed.Source + "\"" : "nothing"));
        Settle(from, id);
        continue;
      }
      std::string envelope = "SENDTO [" + local_id_ + "] ";
      std::string_view body = parsed.Text;
      if (body.substr(0, envelope.size()) != envelope) {
        ctx_.file.WriteLog(kLog, "Rejected message " + id + " from " + from + ": not addressed \"" +
                                     envelope + "\"");
        Settle(from, id);
        continue;
      }
      body.remove_prefix(envelope.size());
      accepted_.push_back({id, {from, std::string(body)}});
    }
  }

  // A message that will never be taken in: not taken again, and confirmed so that its
  // sender stops sending it.
  void Settle(const std::string& from, const std::string& id) {
    seen_.Add(id);
    SendReceipt(from, id);
  }

  bool Queued(const std::string& id) const {
    for (const Accepted& a : accepted_) {
      if (a.id == id) return true;
    }
    return current_id_ == id;
  }

  Context& ctx_;
  std::unique_ptr<MqttLink> link_;
  std::string local_id_;
  std::function<void(std::string_view)> journal_;
  SeenRecord seen_;
  PendingRecord pending_;
  Unconfirmed unconfirmed_;
  std::deque<Accepted> accepted_;
  std::string current_id_, current_from_;
  struct InFlight {
    std::string id, to;
    bool confirmed = false;
  } sending_;  // the message Send waits for the broker's acknowledgement of
  bool was_connected_ = false;
  std::string last_problem_;
  double last_activity_ = 0;
};

}  // namespace

std::unique_ptr<BrokerRelay> BrokerRelay::Open(Context& ctx, const BrokerSettings& settings,
                                               const std::string& local_id,
                                               const std::string& input_path, double seconds,
                                               std::string* why,
                                               std::function<void(std::string_view)> journal) {
  if (!AddressableId(local_id)) {
    *why = "the local ID \"" + local_id + "\" cannot name a broker topic";
    return nullptr;
  }
  auto link = MqttLink::Create(settings, local_id, why);
  if (!link) return nullptr;
  link->Subscribe(TopicForReceiver(local_id));
  auto relay = std::make_unique<MqttRelay>(ctx, std::move(link), local_id, input_path, settings,
                                           std::move(journal));
  double end = ctx.env.MonotonicSeconds() + seconds;
  while (!relay->connected() && ctx.env.MonotonicSeconds() < end) relay->Wait(0.05);
  return relay;
}

}  // namespace olm

#else  // built without libmosquitto

namespace olm {

std::unique_ptr<BrokerRelay> BrokerRelay::Open(Context&, const BrokerSettings&, const std::string&,
                                               const std::string&, double, std::string* why,
                                               std::function<void(std::string_view)>) {
  *why = "olm was built without MQTT support (install libmosquitto-dev and rebuild)";
  return nullptr;
}

}  // namespace olm

#endif
