// The post office's broker link: entries for other computers go out through the broker,
// and what other computers sent to this one is delivered here.
#include "family/family_names.h"
#include "messaging/entry_format.h"
#include "postoffice/broker_relay.h"
#include "postoffice/broker_settings.h"
#include "postoffice/postoffice.h"
#include "postoffice/relay_format.h"
#include "text/text.h"

namespace olm {
namespace {

constexpr double kLookSeconds = 0.25;
// With --once: what waited at the broker comes right after connecting; this much quiet
// means all of it came.
constexpr double kOnceQuietSeconds = 0.5;
constexpr double kFirstConnectSeconds = 3;
// The frame around an entry: "OLM-MESSAGE ", the identity and CR LF.
constexpr size_t kFrameBytes = 12 + 32 + 2;

}  // namespace

void PostOffice::LinkBroker(std::unique_ptr<BrokerRelay> relay, std::string address) {
  relay_ = std::move(relay);
  broker_address_ = std::move(address);
}

std::string PostOffice::BrokerProblem() const {
  if (!relay_ || relay_->connected()) return "";
  // The link's problems name the broker themselves.
  const std::string problem = relay_->last_problem();
  return "no link to the broker: " +
         (problem.empty() ? "no answer from the broker at " + broker_address_ : problem);
}

int PostOffice::SendThroughBroker(const std::string& entry) {
  auto [source, text] = SenderAndText(entry);
  if (text.substr(0, 8) != "SENDTO [") return 0;
  const size_t close = text.find("] ");
  if (close == std::string::npos) return 0;
  const std::string to = text.substr(8, close - 8);
  if (Find(to) != nullptr) return 0;          // this computer or a peer: delivered here
  if (!AddressableIdForBroker(to)) return 0;  // dropped as unknown by Deliver

  // The message goes out under this computer's name: the receiver checks the header
  // against the topic the broker vouches for.
  if (NamesThisComputer(source)) source = home_.registry.GetLocalID();
  std::string published = std::string(kSourceHeader) + source + "\r\n" + text + "\r\n";
  if (published.size() + kFrameBytes > kMaxPayloadBytes) {
    // No receiver would take it in; it must not stay on top of the input for ever.
    if (!home_.file.DeleteTopEntry(input_path_)) return -1;
    Drop("over " + std::to_string(kMaxPayloadBytes) +
         " bytes, too long for the broker: " + ShowLineEnds(published.substr(0, 200)));
    return 1;
  }
  std::string why;
  if (!relay_->Send(to, published, ack_seconds_, &why)) {
    Log("Not yet sent to [" + to + "]: " + why);
    return -1;
  }
  relay_->Sent();
  return 1;
}

int PostOffice::DeliverArrivals() {
  int delivered = 0;
  BrokerRelay::Arrival arrival;
  while (relay_->Next(&arrival)) {
    // Exactly as this office delivers what its own input addresses to this computer.
    Deliver(std::string(kSourceHeader) + arrival.source + "\r\nDO " + arrival.app_message);
    relay_->Delivered();
    ++delivered;
  }
  return delivered;
}

bool PostOffice::RunLinked(bool once) {
  Env& env = home_.env;
  relay_->WatchFile(env.HostPath(input_path_));
  if (once && !relay_->connected()) {
    // Opening the link waited kFirstConnectSeconds for the broker already: what is for
    // here and the peers goes up to the first message for the broker, which stays.
    ack_seconds_ = 0;
    DeliverAll();
    return false;
  }
  const double started = env.MonotonicSeconds();
  while (!env.CloseRequested()) {
    const int arrived = DeliverArrivals();
    const int taken = DeliverAll();
    if (arrived > 0 || taken > 0) continue;
    if (once) {
      if (relay_->connected() && relay_->quiet_seconds() > kOnceQuietSeconds) return true;
      // A link lost on the way gets as long as the first one had.
      if (!relay_->connected() && env.MonotonicSeconds() - started > kFirstConnectSeconds) {
        return false;
      }
    }
    // Short waits: the broker's socket is waited on here, close signals between waits.
    relay_->Wait(once ? 0.1 : kLookSeconds);
  }
  return true;  // closing was asked: not the broker's failure
}

bool LinkBrokerFromSettings(Context& ctx, PostOffice& office,
                            const std::optional<std::string>& address, std::string* why) {
  BrokerSettings settings;
  const std::string settings_path = ctx.data.Query(kFileLocations, "OLMC PO Broker");
  if (!settings_path.empty() && !ReadBrokerSettings(ctx.env, settings_path, &settings, why)) {
    *why = "broker settings refused: " + *why;
    return false;
  }
  if (address && !ParseBrokerAddress(*address, &settings.host, &settings.port)) {
    *why = "--broker wants HOST[:PORT], not " + *address;
    return false;
  }
  if (settings.host.empty()) return true;  // no broker: peers and this computer only
  auto relay = BrokerRelay::Open(ctx, settings, ctx.registry.GetLocalID(), office.input_path(),
                                 kFirstConnectSeconds, why,
                                 [&office](std::string_view line) { office.Journal(line); });
  if (!relay) {
    *why = "no broker link: " + *why;
    return false;
  }
  office.LinkBroker(std::move(relay), settings.host + ":" + std::to_string(settings.port));
  return true;
}

}  // namespace olm
