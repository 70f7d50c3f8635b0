// A real Mosquitto for tests: started on a free loopback port with a generated
// configuration (persistence, password file, the family's ACL) in a temporary folder,
// and background olm processes (post offices) on their own family roots.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/test_family.h"

namespace olm {

// Where the broker binary is; empty when mosquitto is not installed.
std::string MosquittoBinary();

class TestBroker {
 public:
  TestBroker();  // makes the folder; Start runs the broker
  ~TestBroker();
  TestBroker(const TestBroker&) = delete;
  TestBroker& operator=(const TestBroker&) = delete;

  // A user whose password is `user` + "-pw".
  void AddUser(const std::string& user);
  // Makes the listener speak TLS from the next Start, with a server certificate for
  // 127.0.0.1 signed by a certificate authority of its own; gives the authority's
  // certificate (PEM), or the empty text when openssl could not make them.
  std::string UseTls();
  // Another authority's certificate, which signed nothing of this broker's.
  std::string StrangerCa();
  // Starts (or starts again, on the same port and store) and waits until it listens.
  bool Start();
  // Ends it with SIGTERM, so it saves its store.
  void Stop();
  void Pause();   // SIGSTOP
  void Resume();  // SIGCONT
  int port() const { return port_; }
  const std::string& folder() const { return folder_; }
  std::string Log() const;  // the broker's own log

 private:
  std::string folder_;
  int port_ = 0;
  pid_t pid_ = -1;
  std::vector<std::string> users_;
  bool tls_ = false;
};

// An olm (or trawlix) process that runs in the background (olm postoffice) on a family root; its
// standard output and error go to files in the root.
class BackgroundOlm {
 public:
  // `binary` defaults to olm (OLM_BINARY); env: more "NAME=VALUE" settings.
  BackgroundOlm(const TestFamily& family, std::vector<std::string> args,
                const std::string& binary = "", const std::vector<std::string>& env = {});
  ~BackgroundOlm();  // SIGTERM, then waits
  BackgroundOlm(const BackgroundOlm&) = delete;
  BackgroundOlm& operator=(const BackgroundOlm&) = delete;

  void Kill();  // SIGKILL: a crash
  // Whether it has ended on its own (then *status is its exit status); does not wait.
  bool Ended(int* status);
  int Stop();               // SIGTERM; the exit status
  std::string out() const;  // standard output so far
  std::string err() const;

 private:
  const TestFamily& family_;
  std::string name_;
  pid_t pid_ = -1;
};

// Polls `done` until it holds or `seconds` pass (real processes need real time).
template <typename F>
bool WaitUntil(F done, double seconds = 10);

}  // namespace olm

#include <chrono>
#include <thread>

namespace olm {
template <typename F>
bool WaitUntil(F done, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}
}  // namespace olm
