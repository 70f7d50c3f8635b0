// Where the post office finds its MQTT broker and how it proves who it is. The settings
// live in a small file of "Key=Value" lines (keys as below, any case); the password lives
// in a file of its own. Both hold or point at credentials, so both must be readable by
// their owner only: a file that its group or others may read or write is refused, never
// used. Credentials never come from the command line, and nothing here logs them.
//
//     Broker=mqtt.example.org:8883     host[:port], port 1883 when missing
//     User=office-7                    the broker user name (optional)
//     Password file=/home/me/.olm/pw   its first line is the password (optional)
//     CA file=/etc/ssl/certs/ca.pem    TLS to the broker, checked against this CA
//     Receipt wait=30                  seconds before a message that the receiving post
//                                      office has not confirmed is sent again
//
// Paths that begin with "/" are host paths; others are family paths.
#pragma once

#include <string>
#include <string_view>

#include "platform/env.h"

namespace olm {

struct BrokerSettings {
  std::string host;  // empty: no broker
  int port = 1883;
  std::string user;
  std::string password;  // never logged
  std::string ca_file;   // host path; TLS when set
  int receipt_seconds = 30;
};
inline constexpr int kMaxReceiptSeconds = 3600;

// "host", "host:port" or "[v6 address]:port"; false when the port is not 1 to 65535 or
// the host is empty.
bool ParseBrokerAddress(std::string_view text, std::string* host, int* port);

// Reads a file that must belong to this user and be closed to group and others; *why
// says what is wrong when it is refused or unreadable.
bool ReadOwnerOnlyFile(const std::string& host_path, std::string* contents, std::string* why);

// Reads the settings file (and the password file it names) into *settings; fields the
// file does not give keep their values. False, with *why, when a file is refused or a
// value is malformed.
bool ReadBrokerSettings(Env& env, std::string_view settings_path, BrokerSettings* settings,
                        std::string* why);

}  // namespace olm
