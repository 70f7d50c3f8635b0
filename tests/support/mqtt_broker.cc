// Starting and stopping a test Mosquitto and background olm processes.
#include "support/mqtt_broker.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/spawn.h"

namespace olm {
namespace {

// -1 when waitpid does not report this very pid.
int Reap(pid_t pid) {
  int wstatus = 0;
  if (waitpid(pid, &wstatus, 0) != pid) return -1;
  return ExitStatus(wstatus);
}

// Binding to port 0 makes the kernel choose a free port, which getsockname reads back; the socket
// is then closed, so the port is only likely to be still free when the broker binds it. 0 when any
// step failed.
int FreeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  ::close(fd);
  return port;
}

bool Listening(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// The file's bytes; an empty string when it cannot be read.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// The first of three usual install paths that is executable; empty when none is.
std::string MosquittoBinary() {
  for (const char* p : {"/usr/sbin/mosquitto", "/usr/bin/mosquitto", "/usr/local/sbin/mosquitto"}) {
    if (::access(p, X_OK) == 0) return p;
  }
  return "";
}

// mkdtemp fills in the XXXXXX in place; folder_ stays empty if it fails. The port is picked once,
// here, and kept across restarts.
TestBroker::TestBroker() {
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/olm-broker-XXXXXX";
  if (::mkdtemp(tmpl.data()) != nullptr) folder_ = tmpl;
  port_ = FreeLoopbackPort();
}

// Resume comes first: a stopped broker would leave SIGTERM pending, and the reap in Stop would
// wait forever.
TestBroker::~TestBroker() {
  Resume();
  Stop();
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

void TestBroker::AddUser(const std::string& user) {
  users_.push_back(user);
}

namespace {

// Runs a command line through the shell; true when it succeeded.
bool Shell(const std::string& command) {
  // Output is discarded; only an exit status of 0 counts as success.
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A key and a self-signed certificate of an authority named name, in folder.
bool MakeAuthority(const std::string& folder, const std::string& name) {
  // An unencrypted prime256v1 key and a certificate valid for 2 days, written as name.key and
  // name.pem.
  return Shell(
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
      " -subj /CN=" +
      name + " -keyout '" + folder + "/" + name + ".key' -out '" + folder + "/" + name + ".pem'");
}

}  // namespace

std::string TestBroker::UseTls() {
  const std::string ext = folder_ + "/server.ext";
  std::ofstream(ext, std::ios::trunc) << "subjectAltName=IP:127.0.0.1\n";
  const bool made =
      MakeAuthority(folder_, "ca") &&
      Shell(
          "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "
          "/CN=127.0.0.1 -keyout '" +
          folder_ + "/server.key' -out '" + folder_ + "/server.csr'") &&
      Shell("openssl x509 -req -days 2 -in '" + folder_ + "/server.csr' -CA '" + folder_ +
            "/ca.pem' -CAkey '" + folder_ + "/ca.key' -CAcreateserial -extfile '" + ext +
            "' -out '" + folder_ + "/server.pem'");
  tls_ = made;
  return made ? folder_ + "/ca.pem" : std::string();
}

// A second authority, one that did not sign the server certificate.
std::string TestBroker::StrangerCa() {
  return MakeAuthority(folder_, "stranger") ? folder_ + "/stranger.pem" : std::string();
}

bool TestBroker::Start() {
  // The shipped ACL, and a password file made with mosquitto_passwd.
  std::filesystem::copy_file(std::string(OLM_SOURCE_DIR) + "/packaging/mosquitto/olm.acl",
                             folder_ + "/olm.acl",
                             std::filesystem::copy_options::overwrite_existing);
  // The password file is emptied and made readable by its owner only.
  std::string pw = folder_ + "/olm.passwd";
  std::ofstream(pw, std::ios::trunc).close();
  ::chmod(pw.c_str(), 0600);
  for (const std::string& u : users_) {
    // Each user's password is the user name followed by "-pw"; one failure makes Start fail.
    std::string cmd = "mosquitto_passwd -b '" + pw + "' '" + u + "' '" + u + "-pw' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
  }
  std::ofstream conf(folder_ + "/mosquitto.conf", std::ios::trunc);
  conf << "per_listener_settings false\n"
       << "listener " << port_ << " 127.0.0.1\n";
  if (tls_) {
    conf << "cafile " << folder_ << "/ca.pem\n"
         << "certfile " << folder_ << "/server.pem\n"
         << "keyfile " << folder_ << "/server.key\n";
  }
  // Persistence keeps queued messages in folder_ across a Stop and a later Start.
  conf << "persistence true\n"
       << "persistence_location " << folder_ << "/\n"
       << "max_queued_messages 100000\n"
       << "max_queued_bytes 268435456\n"
       << "message_size_limit 2097152\n"
       << "set_tcp_nodelay true\n"
       << "allow_anonymous false\n"
       << "password_file " << pw << "\n"
       << "acl_file " << folder_ << "/olm.acl\n"
       << "use_username_as_clientid true\n"
       << "log_dest file " << folder_ << "/mosquitto.log\n"
       << "log_type all\n";
  // Run by root (CI), mosquitto would become the user "mosquitto", which cannot read this
  // folder; it stays who started it.
  if (::geteuid() == 0) conf << "user root\n";
  conf.close();
  // Appending keeps the output of earlier runs when the broker is started again.
  SpawnStreams streams(folder_ + "/stdout");
  streams.err = folder_ + "/stderr";
  streams.append = true;
  pid_ = SpawnProcess({MosquittoBinary(), "-c", folder_ + "/mosquitto.conf"}, {}, streams);
  if (pid_ < 0) return false;
  // Start counts as done only once the port accepts a connection, within WaitUntil's limit of 10.
  return WaitUntil([&] { return Listening(port_); }, 10);
}

std::string TestBroker::Log() const {
  return ReadAll(folder_ + "/mosquitto.log");
}

// Setting pid_ to -1 makes further Stop, Pause and Resume calls do nothing.
void TestBroker::Stop() {
  if (pid_ < 0) return;
  ::kill(pid_, SIGTERM);
  Reap(pid_);
  pid_ = -1;
}

// SIGSTOP freezes the broker until Resume.
void TestBroker::Pause() {
  if (pid_ > 0) ::kill(pid_, SIGSTOP);
}
void TestBroker::Resume() {
  if (pid_ > 0) ::kill(pid_, SIGCONT);
}

BackgroundOlm::BackgroundOlm(const TestFamily& family, std::vector<std::string> args,
                             const std::string& binary, const std::vector<std::string>& env)
    : family_(family) {
  // A counter shared by every instance in the test process names their output files bg0, bg1 and
  // so on, so they never collide.
  static std::atomic<int> counter{0};
  name_ = "bg" + std::to_string(counter++);
  args.insert(args.begin(), binary.empty() ? std::string(OLM_BINARY) : binary);
  SpawnStreams streams(family.HostPathOf(name_ + ".out"));
  streams.err = family.HostPathOf(name_ + ".err");
  streams.append = true;
  // OLM_ROOT comes first, followed by the caller's settings.
  std::vector<std::string> settings = {"OLM_ROOT=" + family.root()};
  settings.insert(settings.end(), env.begin(), env.end());
  pid_ = SpawnProcess(args, settings, streams);
  if (pid_ < 0) ADD_FAILURE() << "cannot start " << OLM_BINARY;
}

BackgroundOlm::~BackgroundOlm() {
  Stop();
}

// SIGKILL cannot be caught, so the process ends with no cleanup of its own.
void BackgroundOlm::Kill() {
  if (pid_ < 0) return;
  ::kill(pid_, SIGKILL);
  Reap(pid_);
  pid_ = -1;
}

// Does not block: false while the process is still running. Once it has ended, pid_ becomes -1, so
// a later Stop returns -1.
bool BackgroundOlm::Ended(int* status) {
  if (pid_ < 0) return false;
  int wstatus = 0;
  if (::waitpid(pid_, &wstatus, WNOHANG) != pid_) return false;
  *status = ExitStatus(wstatus);
  pid_ = -1;
  return true;
}

// The exit status, or -1 when the process had already ended or been stopped.
int BackgroundOlm::Stop() {
  if (pid_ < 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = Reap(pid_);
  pid_ = -1;
  return status;
}

// The process's standard output and error, from the files they were appended to.
std::string BackgroundOlm::out() const {
  return ReadAll(family_.HostPathOf(name_ + ".out"));
}
std::string BackgroundOlm::err() const {
  return ReadAll(family_.HostPathOf(name_ + ".err"));
}

}  // namespace olm
