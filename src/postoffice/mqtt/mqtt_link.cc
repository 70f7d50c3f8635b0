// libmosquitto driven by hand (loop_read/loop_write/loop_misc after a poll), so the post
// office stays one thread and can wait on the broker and its input file at once.
#include "postoffice/mqtt/mqtt_link.h"

#include <mosquitto.h>
#include <poll.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace olm {
namespace {

// Given to mosquitto_connect on the first connection only; mosquitto_reconnect reuses it.
constexpr int kKeepAliveSeconds = 30;
// The least time between connect attempts, and the longest poll wait while there is no socket, so
// a dropped link is retried at most twice a second.
constexpr double kReconnectPause = 0.5;
// The bound on awaited_; Publish erases the smallest number in the set when it is full.
constexpr size_t kMaxAwaited = 1024;

// Seconds on CLOCK_MONOTONIC, so changes to the wall clock cannot move next_attempt_ or Connect's
// deadline.
double Monotonic() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// libmosquitto keeps library-wide state (TLS); it counts its own init calls.
struct LibraryUse {
  LibraryUse() { mosquitto_lib_init(); }
};

std::string ErrorText(int rc) {
  // MOSQ_ERR_ERRNO leaves the cause in errno, so errno is read here before any other call can
  // change it.
  if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
  return mosquitto_strerror(rc);
}

}  // namespace

MqttLink::MqttLink(std::string client_id) : client_id_(std::move(client_id)) {}

// On every failure *why is set and nullptr returned; the unique_ptr then destroys the half-built
// link, and since socket_open_ is still false its destructor only destroys the client.
std::unique_ptr<MqttLink> MqttLink::Create(const BrokerSettings& settings,
                                           const std::string& client_id, std::string* why) {
  static LibraryUse library;  // once per process, before the first client
  (void)library;
  if (settings.host.empty()) {
    *why = "no broker named";
    return nullptr;
  }
  // link.get() becomes libmosquitto's user data, which each static callback casts back to the
  // link.
  std::unique_ptr<MqttLink> link(new MqttLink(client_id));
  link->settings_ = settings;
  // Persistent session: what is published for this computer while it is away waits.
  link->mosq_ = mosquitto_new(client_id.c_str(), /*clean_session=*/false, link.get());
  if (!link->mosq_) {
    *why = std::string("cannot make an MQTT client: ") + std::strerror(errno);
    return nullptr;
  }
  mosquitto_int_option(link->mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  // Small messages one at a time: Nagle's wait for the peer's delayed ACK would add
  // tens of milliseconds to every hop.
  mosquitto_int_option(link->mosq_, MOSQ_OPT_TCP_NODELAY, 1);
  mosquitto_connect_callback_set(link->mosq_, &MqttLink::OnConnect);
  mosquitto_disconnect_callback_set(link->mosq_, &MqttLink::OnDisconnect);
  mosquitto_publish_callback_set(link->mosq_, &MqttLink::OnPublish);
  mosquitto_message_callback_set(link->mosq_, &MqttLink::OnMessage);
  // With a user but no password, the password is passed as null.
  if (!settings.user.empty()) {
    int rc =
        mosquitto_username_pw_set(link->mosq_, settings.user.c_str(),
                                  settings.password.empty() ? nullptr : settings.password.c_str());
    if (rc != MOSQ_ERR_SUCCESS) {
      *why = "broker user: " + ErrorText(rc);
      return nullptr;
    }
  }
  if (!settings.ca_file.empty()) {
    int rc = mosquitto_tls_set(link->mosq_, settings.ca_file.c_str(), nullptr, nullptr, nullptr,
                               nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      *why = "TLS with CA file " + settings.ca_file + ": " + ErrorText(rc);
      return nullptr;
    }
  }
  return link;
}

MqttLink::~MqttLink() {
  if (mosq_) {
    if (socket_open_) mosquitto_disconnect(mosq_);
    mosquitto_destroy(mosq_);
  }
  if (inotify_fd_ >= 0) ::close(inotify_fd_);
}

// A nonzero rc is the broker's refusal in its CONNACK, kept as problem_ with connected_ left
// false; on success every topic given to Subscribe is subscribed again at QoS 1.
void MqttLink::OnConnect(struct mosquitto*, void* self, int rc) {
  auto* link = static_cast<MqttLink*>(self);
  ++link->events_;
  if (rc != 0) {
    link->problem_ = "the broker at " + link->settings_.host + ":" +
                     std::to_string(link->settings_.port) +
                     " refused the connection: " + std::string(mosquitto_connack_string(rc));
    return;
  }
  link->connected_ = true;
  for (const std::string& topic : link->topics_) {
    mosquitto_subscribe(link->mosq_, nullptr, topic.c_str(), 1);
  }
}

// A zero rc is a disconnect this client asked for, which is not reported as a problem.
void MqttLink::OnDisconnect(struct mosquitto*, void* self, int rc) {
  auto* link = static_cast<MqttLink*>(self);
  ++link->events_;
  link->connected_ = false;
  link->socket_open_ = false;
  // A refusal said just before the broker closed the connection is the reason to keep.
  if (rc != 0 && link->problem_.empty()) link->problem_ = "lost the broker connection";
}

// Called when the broker acknowledges a QoS 1 publish; the number moves from awaited_ to acked_
// only when a caller asked for it.
void MqttLink::OnPublish(struct mosquitto*, void* self, int mid) {
  auto* link = static_cast<MqttLink*>(self);
  ++link->events_;
  // Only a publish whose caller waits for it is remembered (others would pile up).
  if (link->awaited_.erase(mid) > 0) link->acked_.insert(mid);
}

void MqttLink::OnMessage(struct mosquitto*, void* self, const struct mosquitto_message* m) {
  auto* link = static_cast<MqttLink*>(self);
  ++link->events_;
  // The payload is copied by its length, so bytes of zero survive; a null topic becomes "".
  link->inbox_.push_back(
      {m->topic ? m->topic : "",
       std::string(static_cast<const char*>(m->payload), static_cast<size_t>(m->payloadlen))});
}

// The topic is stored even when it was just sent, so OnConnect repeats it; a topic given twice is
// stored twice.
void MqttLink::Subscribe(std::string topic) {
  if (connected_) mosquitto_subscribe(mosq_, nullptr, topic.c_str(), 1);
  topics_.push_back(std::move(topic));
}

std::string MqttLink::TakeProblem() {
  std::string p;
  p.swap(problem_);
  return p;
}

// Rate-limited by next_attempt_. The first attempt connects with host, port and keep-alive, and
// later ones reconnect. Success means only that the socket is open, because connected_ waits for
// OnConnect.
void MqttLink::TryConnect() {
  double now = Monotonic();
  if (now < next_attempt_) return;
  next_attempt_ = now + kReconnectPause;
  int rc = ever_connected_ ? mosquitto_reconnect(mosq_)
                           : mosquitto_connect(mosq_, settings_.host.c_str(), settings_.port,
                                               kKeepAliveSeconds);
  if (rc != MOSQ_ERR_SUCCESS) {
    problem_ = "cannot reach the broker at " + settings_.host + ":" +
               std::to_string(settings_.port) + ": " + ErrorText(rc);
    return;
  }
  socket_open_ = true;
  ever_connected_ = true;
}

// Clearing next_attempt_ makes the first Wait try at once; Wait then runs in 50 ms slices, so a 1
// second Connect polls about 20 times and tries to connect every 0.5 s.
bool MqttLink::Connect(double seconds, std::string* why) {
  double end = Monotonic() + seconds;
  next_attempt_ = 0;
  while (!connected_) {
    double left = end - Monotonic();
    if (left <= 0) break;
    Wait(std::min(left, 0.05));
  }
  // A refusal or socket error kept in problem_ is preferred to the plain "no answer".
  if (!connected_) {
    *why = problem_.empty() ? "no answer from the broker at " + settings_.host + ":" +
                                  std::to_string(settings_.port)
                            : problem_;
  }
  return connected_;
}

bool MqttLink::Publish(std::string_view topic, std::string_view payload, int* id,
                       std::string* why) {
  if (!connected_) {
    *why = "not connected to the broker";
    return false;
  }
  std::string t(topic);
  int mid = 0;
  // QoS 1 and not retained; the payload's size is cast to int.
  int rc = mosquitto_publish(mosq_, &mid, t.c_str(), static_cast<int>(payload.size()),
                             payload.data(), 1, false);
  if (rc != MOSQ_ERR_SUCCESS) {
    *why = "publish to " + t + ": " + ErrorText(rc);
    return false;
  }
  if (id != nullptr) {
    *id = mid;
    // A wait given up (its connection lost) leaves its number: the oldest go.
    if (awaited_.size() >= kMaxAwaited) awaited_.erase(awaited_.begin());
    awaited_.insert(mid);
  }
  return true;
}

// True once for each acknowledged number, since that number is then erased.
bool MqttLink::Acknowledged(int id) {
  return acked_.erase(id) > 0;
}

// The folder is watched rather than the file, so that a file created or renamed into place is
// seen. "/a/in.POF" watches "/a" for "in.POF", "/in.POF" watches "/", and "in.POF" watches ".".
bool MqttLink::WatchFile(const std::string& host_path) {
  if (inotify_fd_ < 0) inotify_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_fd_ < 0) return false;
  size_t slash = host_path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : host_path.substr(0, slash);
  if (folder.empty()) folder = "/";
  watched_name_ = host_path.substr(slash == std::string::npos ? 0 : slash + 1);
  return ::inotify_add_watch(inotify_fd_, folder.c_str(),
                             IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO) >= 0;
}

bool MqttLink::DrainWatch() {
  bool hit = false;
  alignas(struct inotify_event) char buf[4096];
  for (;;) {
    // The descriptor is non-blocking, so the loop ends when no more events are queued.
    ssize_t n = ::read(inotify_fd_, buf, sizeof buf);
    if (n <= 0) break;
    for (char* p = buf; p < buf + n;) {
      auto* ev = reinterpret_cast<struct inotify_event*>(p);
      if (ev->len > 0 && watched_name_ == ev->name) hit = true;
      // Each record is the event header followed by ev->len name bytes; events for other names in
      // the folder are skipped.
      p += sizeof(struct inotify_event) + ev->len;
    }
  }
  return hit;
}

// Reconnects when there is no socket, then services for up to `seconds`.
void MqttLink::Wait(double seconds) {
  if (!socket_open_) TryConnect();
  Service(seconds);
}

void MqttLink::Service(double seconds) {
  pollfd fds[2];
  nfds_t count = 0;
  int sock = socket_open_ ? mosquitto_socket(mosq_) : -1;
  if (sock >= 0) {
    // The socket always sits at index 0 and the inotify descriptor last, which is what the revents
    // checks below rely on.
    fds[count++] = {sock, static_cast<short>(POLLIN | (mosquitto_want_write(mosq_) ? POLLOUT : 0)),
                    0};
  }
  if (inotify_fd_ >= 0) fds[count++] = {inotify_fd_, POLLIN, 0};
  // Without a socket, come back in time to reconnect.
  if (sock < 0) seconds = std::min(seconds, kReconnectPause);
  // Rounded up, so 0.0001 s waits 1 ms instead of polling with no wait.
  int timeout_ms = seconds <= 0 ? 0 : static_cast<int>(std::ceil(seconds * 1000));
  int ready = ::poll(fds, count, timeout_ms);
  // A failed poll, for example one interrupted by a signal, skips this round's reads, writes and
  // keep-alive; the next call does them.
  if (ready < 0) return;
  // Draining only empties the inotify queue; waking up was the point.
  if (inotify_fd_ >= 0 && (fds[count - 1].revents & POLLIN)) DrainWatch();
  if (sock < 0) return;
  // POLLHUP and POLLERR also go to loop_read, so that a dropped socket comes back as an error rc.
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    // Read packet after packet while they bring something (TLS may hold bytes that the
    // socket no longer shows).
    for (int i = 0; i < 10000 && socket_open_; ++i) {
      int before = events_;
      int rc = mosquitto_loop_read(mosq_, 1);
      if (rc != MOSQ_ERR_SUCCESS) {
        // libmosquitto has closed the socket; the next Wait reconnects.
        connected_ = false;
        socket_open_ = false;
        if (problem_.empty()) problem_ = "lost the broker connection: " + ErrorText(rc);
        return;
      }
      // A read that set off no callback may have read part of a packet; the loop goes on only
      // while a zero-timeout poll still shows input.
      if (events_ == before) {
        pollfd more = {sock, POLLIN, 0};
        if (::poll(&more, 1, 0) <= 0) break;
      }
    }
  }
  // Sends queued outgoing packets, then loop_misc does the keep-alive work.
  if (socket_open_ && mosquitto_want_write(mosq_)) mosquitto_loop_write(mosq_, 1);
  if (socket_open_) mosquitto_loop_misc(mosq_);
}

}  // namespace olm
