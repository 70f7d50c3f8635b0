// The post office's link to an MQTT broker, over libmosquitto, on the caller's thread.
// One client per computer: its client ID is the computer's local ID and its session is
// persistent, so QoS 1 messages for a computer that is away wait at the broker. The link
// reconnects by itself; messages that arrive are queued for the caller, and a publish is
// known to be safe once the broker acknowledged it (PUBACK).
#pragma once

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "postoffice/broker_settings.h"

struct mosquitto;
struct mosquitto_message;

namespace olm {

struct MqttMessage {
  std::string topic;
  std::string payload;
};

class MqttLink {
 public:
  // A link that connects at the first Wait (or Connect); nullptr, with *why, when the
  // client cannot be made (TLS files unreadable, ...).
  static std::unique_ptr<MqttLink> Create(const BrokerSettings& settings,
                                          const std::string& client_id, std::string* why);
  ~MqttLink();
  MqttLink(const MqttLink&) = delete;
  MqttLink& operator=(const MqttLink&) = delete;

  // Subscribes with QoS 1 now (when connected) and after every connect.
  void Subscribe(std::string topic);
  // Tries to connect and waits up to `seconds` for the broker's answer; true when
  // connected. *why says why not.
  bool Connect(double seconds, std::string* why);
  bool connected() const { return connected_; }
  // The last connection problem, for the caller's log ("" when none since it was read).
  std::string TakeProblem();

  // Hands a QoS 1 message to the broker; *id, when asked for, names it for
  // Acknowledged. False, with *why, when it could not even be queued (not connected).
  bool Publish(std::string_view topic, std::string_view payload, int* id, std::string* why);
  // The broker acknowledged the publish `id` (and forgets it).
  bool Acknowledged(int id);

  // Does the network's work: waits up to `seconds` until the broker sends something or
  // the watched file changes, then reads, writes and keeps the connection alive
  // (reconnecting when it dropped, at most twice a second).
  void Wait(double seconds);
  // Wakes Wait when the file at the host path changes (written, created, renamed over).
  bool WatchFile(const std::string& host_path);

  // Messages that arrived, oldest first.
  std::deque<MqttMessage>& inbox() { return inbox_; }

 private:
  explicit MqttLink(std::string client_id);
  static void OnConnect(struct mosquitto*, void* self, int rc);
  static void OnDisconnect(struct mosquitto*, void* self, int rc);
  static void OnPublish(struct mosquitto*, void* self, int mid);
  static void OnMessage(struct mosquitto*, void* self, const struct mosquitto_message* m);
  void TryConnect();
  void Service(double seconds);
  bool DrainWatch();

  struct mosquitto* mosq_ = nullptr;
  BrokerSettings settings_;
  std::string client_id_;
  std::vector<std::string> topics_;
  bool connected_ = false;
  bool socket_open_ = false;
  bool ever_connected_ = false;  // reconnect keeps the client's queued publishes
  double next_attempt_ = 0;      // monotonic seconds
  std::string problem_;
  std::set<int> awaited_;  // publishes whose acknowledgement a caller waits for
  std::set<int> acked_;
  std::deque<MqttMessage> inbox_;
  int inotify_fd_ = -1;
  std::string watched_name_;
  int events_ = 0;  // callbacks seen, so reading stops when a read brought nothing
};

}  // namespace olm
