// The post office over a real Mosquitto on the loopback, against baselines in the same
// run:
// - the "!" probe's round trip between two family roots: olm postoffice on each root and
//   trawlix on the second, through the broker, against the same probe between two
//   post offices that deliver to each other's root directly (--peer). Median and 99th
//   percentile are reported as counters (milliseconds).
// - 10,000 small messages carried from one computer's relay to the other's (publish,
//   PUBACK, the pending and seen records, the sender check), against bare QoS 1
//   publishes with libmosquitto; messages per second as a counter.
// Needs mosquitto; without it (or without libmosquitto) the cases say so and skip.
#include <benchmark/benchmark.h>

#ifdef OLM_WITH_MQTT

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "context/context.h"
#include "platform/posix_env.h"
#include "postoffice/broker_relay.h"
#include "postoffice/mqtt/mqtt_link.h"
#include "postoffice/relay_format.h"
#include "support/mqtt_broker.h"

namespace olm {
namespace {

using Clock = std::chrono::steady_clock;

void Arrange(TestFamily& f, const std::string& id, int port) {
  f.WriteHostFile("drive_c/FileLoc",
                  "OLMC PO Input=C:\\PO\\input.POF\r\nSTATUS=C:\\STATUS\r\n"
                  "OLMC Data variables=C:\\Data\\vars\r\nTemporary path=C:\\Temp\r\n"
                  "Trawlix interface=C:\\Apps\\Trawlix.interface.POF\r\n" +
                      (port ? std::string("OLMC PO Broker=C:\\PO\\broker.ini\r\n") : ""));
  f.WriteHostFile("drive_c/STATUS", "Local ID=" + id + "\r\nPulse=1000\r\n");
  f.WriteHostFile("drive_c/Data/vars", "");
  f.WriteHostFile("drive_c/Temp/.keep", "");
  f.WriteHostFile("drive_c/Apps/.keep", "");
  f.WriteHostFile("drive_c/PO/broker.ini", "Broker=127.0.0.1:" + std::to_string(port) +
                                               "\r\nUser=" + id +
                                               "\r\nPassword file=C:\\PO\\pw\r\n");
  f.WriteHostFile("drive_c/PO/pw", id + "-pw\n");
  ::chmod(f.HostPathOf("drive_c/PO/broker.ini").c_str(), 0600);
  ::chmod(f.HostPathOf("drive_c/PO/pw").c_str(), 0600);
}

bool Until(const std::function<bool()>& done, double seconds = 10) {
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

void Percentiles(benchmark::State& state, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

// The probe: the first root asks the second's Trawlix "!" and waits for "User:!!" to be
// printed by its own post office.
void ProbeRoundTrip(benchmark::State& state, bool via_broker) {
  if (MosquittoBinary().empty()) return state.SkipWithError("mosquitto is not installed");
  TestBroker broker;
  broker.AddUser("10.0.0.1");
  broker.AddUser("10.0.0.2");
  if (via_broker && !broker.Start()) return state.SkipWithError("mosquitto did not start");
  TestFamily a, b;
  const int port = via_broker ? broker.port() : 0;
  Arrange(a, "10.0.0.1", port);
  Arrange(b, "10.0.0.2", port);
  BackgroundOlm trawlix(b, {"--headless"}, TRAWLIX_BINARY);
  std::vector<std::string> args_a = {"postoffice"}, args_b = {"postoffice"};
  if (!via_broker) {
    args_a.insert(args_a.end(), {"--peer", b.root()});
    args_b.insert(args_b.end(), {"--peer", a.root()});
  }
  BackgroundOlm po_b(b, args_b), po_a(a, args_a);
  PosixEnv env(a.Settings());
  Context ctx(env);
  if (!Until([&] {
        return po_a.out().empty() &&
               b.ReadHostFile("drive_c/STATUS").find("Trawlix running=Yes") != std::string::npos;
      })) {
    return state.SkipWithError("trawlix did not start");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the offices connect
  std::vector<double> ms;
  size_t seen = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    bench::CheckOk(ctx.file.WriteEntry("C:\\PO\\input.POF",
                                       "SET SOURCE = 10.0.0.1\r\nSENDTO [10.0.0.2] Trawlix: !"));
    // With --peer the answer is printed by the office that delivers it, the second one.
    auto printed = [&] { return po_a.out().size() + po_b.out().size(); };
    if (!Until([&] { return printed() > seen; })) {
      return state.SkipWithError("no answer to the probe");
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    seen = printed();
  }
  Percentiles(state, ms);
}
void BM_ProbeRoundTrip_Peer(benchmark::State& state) {
  ProbeRoundTrip(state, false);
}
void BM_ProbeRoundTrip_Broker(benchmark::State& state) {
  ProbeRoundTrip(state, true);
}
BENCHMARK(BM_ProbeRoundTrip_Peer)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProbeRoundTrip_Broker)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kMessages = 10000;

// Bare libmosquitto: QoS 1 publishes, each acknowledged before the next, and a
// subscriber that takes them all.
void BM_Carry10000_BareMqtt(benchmark::State& state) {
  if (MosquittoBinary().empty()) return state.SkipWithError("mosquitto is not installed");
  TestBroker broker;
  broker.AddUser("10.0.0.1");
  broker.AddUser("10.0.0.2");
  if (!broker.Start()) return state.SkipWithError("mosquitto did not start");
  std::string why;
  BrokerSettings s{"127.0.0.1", broker.port(), "10.0.0.1", "10.0.0.1-pw", ""};
  auto sender = MqttLink::Create(s, "10.0.0.1", &why);
  s.user = "10.0.0.2", s.password = "10.0.0.2-pw";
  auto receiver = MqttLink::Create(s, "10.0.0.2", &why);
  receiver->Subscribe(TopicForReceiver("10.0.0.2"));
  if (!sender->Connect(5, &why) || !receiver->Connect(5, &why))
    return state.SkipWithError(why.c_str());
  const std::string payload = FramePayload(
      NewMessageId(), "SET SOURCE = 10.0.0.1\r\nSENDTO [10.0.0.2] Data: Set, Count, 1234\r\n");
  for (auto _ : state) {
    size_t got = 0;
    for (int i = 0; i < kMessages; ++i) {
      int id = 0;
      sender->Publish(TopicTo("10.0.0.2", "10.0.0.1"), payload, &id, &why);
      while (!sender->Acknowledged(id)) sender->Wait(0.01);
      receiver->Wait(0);
      got += receiver->inbox().size();
      receiver->inbox().clear();
    }
    while (got < static_cast<size_t>(kMessages)) {
      receiver->Wait(0.01);
      got += receiver->inbox().size();
      receiver->inbox().clear();
    }
  }
  state.counters["msgs_per_s"] =
      benchmark::Counter(static_cast<double>(kMessages) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Carry10000_BareMqtt)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The relays of two computers: every message gets its identity recorded before the
// publish, waits for the acknowledgement, and is checked and recorded as seen on arrival;
// the receiver confirms each with a receipt, and the run ends when the sender holds no
// message waiting for one.
void BM_Carry10000_Relay(benchmark::State& state) {
  if (MosquittoBinary().empty()) return state.SkipWithError("mosquitto is not installed");
  TestBroker broker;
  broker.AddUser("10.0.0.1");
  broker.AddUser("10.0.0.2");
  if (!broker.Start()) return state.SkipWithError("mosquitto did not start");
  TestFamily a, b;
  Arrange(a, "10.0.0.1", broker.port());
  Arrange(b, "10.0.0.2", broker.port());
  PosixEnv env_a(a.Settings()), env_b(b.Settings());
  Context ctx_a(env_a), ctx_b(env_b);
  std::string why;
  BrokerSettings s{"127.0.0.1", broker.port(), "10.0.0.1", "10.0.0.1-pw", ""};
  auto sender = BrokerRelay::Open(ctx_a, s, "10.0.0.1", "C:\\PO\\input.POF", 5, &why);
  s.user = "10.0.0.2", s.password = "10.0.0.2-pw";
  auto receiver = BrokerRelay::Open(ctx_b, s, "10.0.0.2", "C:\\PO\\input.POF", 5, &why);
  if (!sender || !receiver) return state.SkipWithError(why.c_str());
  for (auto _ : state) {
    int got = 0;
    BrokerRelay::Arrival arrival;
    auto take = [&] {
      while (receiver->Next(&arrival)) {
        receiver->Delivered();
        ++got;
      }
    };
    for (int i = 0; i < kMessages; ++i) {
      std::string entry = "SET SOURCE = 10.0.0.1\r\nSENDTO [10.0.0.2] Data: Set, Count, " +
                          std::to_string(i) + "\r\n";
      if (!sender->Send("10.0.0.2", entry, 5, &why)) return state.SkipWithError(why.c_str());
      sender->Sent();
      receiver->Wait(0);
      take();
    }
    while (got < kMessages) {
      receiver->Wait(0.01);
      take();
    }
    while (env_a.Stat("C:\\PO\\input.POF.unconfirmed")) sender->Wait(0.01);
  }
  state.counters["msgs_per_s"] =
      benchmark::Counter(static_cast<double>(kMessages) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Carry10000_Relay)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace olm

#endif  // OLM_WITH_MQTT
