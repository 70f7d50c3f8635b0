// Receiving: an application's next message from its interface file, at least once and
// never twice to a taker that lives on.
#include "family/family_names.h"
#include "files/log_line.h"
#include "messaging/io.h"
#include "text/text.h"

namespace olm {

namespace {

std::string_view KindWord(int app_type) {
  switch (app_type) {
    case 0:
      return "interface";
    case 1:
      return "outbox";
    default:
      return {};
  }
}

}  // namespace

IO::IO(Env& env, Data& data, File& file, LocalIdSource& local_id)
    : env_(env), data_(data), file_(file), local_id_(local_id) {}

std::string IO::ReceiveMessage(std::string_view app_name, int app_type) {
  const std::string_view kind = KindWord(app_type);
  std::string key(app_name);
  key.append(" ").append(kind);
  const std::string path = data_.Query(kFileLocations, key);
  if (path.empty()) {
    // Registered now, read from the next call on.
    data_.Set(
        kFileLocations, key,
        env_.ApplicationFolder() + "\\" + TrimCopy(app_name) + "." + std::string(kind) + ".POF");
    return {};
  }
  // The message handed out before is done now; this one stays recoverable until the
  // next receive or the caller's clean end (File::TakeTopEntry).
  File::Taken taken = file_.TakeTopEntry(path);
  if (!taken.why.empty()) {
    // A message is returned only once it is out of the file, or it would be handled
    // again on every call; it waits there until it can be taken.
    if (file_.file_log_on()) {
      file_.WriteLog("TLP_use.log", "Could not take top entry from " +
                                        file_.ResolveInterfacePath(path) + ": " + taken.why +
                                        "; it stays for a later call");
    }
    return {};
  }
  if (!taken.found) return {};  // emptied since the look at its length

  std::string message;
  if (!MentionsSourceHeader(taken.text)) {
    current_source_ = std::string(kThisComputer);
    message = std::move(taken.text);
  } else {
    SourcedMessage m = file_.ParseSourceHeader(taken.text);
    current_source_ = std::move(m.Source);
    message = std::move(m.Text);
  }
  if (Trim(message) == "!") {
    std::string source;
    // The answer is best effort, as every reply: the File log says when it is lost.
    SendMessage(source, current_source_, "User:!!").IgnoreError();
    message.clear();
  }
  if (io_log_on_) {
    Log("Recieved [" + message + "]");
    Log(" Source = " + current_source_);
    Log(" AppName = " + std::string(app_name));
    Log(" AppType = " + std::to_string(app_type));
  }
  return message;
}

}  // namespace olm
