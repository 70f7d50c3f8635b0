// The service's links to the messaging layer and the registry of its context.
#pragma once

#include <functional>
#include <string>

#include "context/context.h"
#include "service/service_links.h"
#include "service/service_texts.h"

namespace olm {

class ContextLinks : public ServiceLinks {
 public:
  // problem, when given, hears a report that could not be sent.
  explicit ContextLinks(Context& ctx, std::function<void(const std::string&)> problem = {})
      : ctx_(ctx), problem_(std::move(problem)) {}

  std::string ReceiveMessage() override { return ctx_.io.ReceiveMessage(kServiceApp, 0); }
  std::string CurrentSource() override { return ctx_.io.current_source(); }
  // A report that cannot be sent is lost, as the service's writes are; the File log
  // says so, and so does the problem line.
  void ReplyToSource(std::string_view text) override {
    Tell(ctx_.io.current_source(), ctx_.io.ReplyToSource(text));
  }
  void SendMessage(std::string_view to_computer, std::string_view text) override {
    std::string source = ctx_.registry.GetLocalID();
    Tell(to_computer, ctx_.io.SendMessage(source, to_computer, text));
  }
  std::string GetLocalID() override { return ctx_.registry.GetLocalID(); }
  void LogUse(std::string_view message) override {
    if (ctx_.file.file_log_on()) ctx_.file.WriteLog("TLP_use.log", message);
  }
  int32_t GetPulse() override { return ctx_.registry.GetPulse(); }

 private:
  void Tell(std::string_view to, const Status& sent) {
    if (sent.ok() || !problem_) return;
    problem_("cannot send a report to " + std::string(to) + " through " +
             ctx_.env.HostPath(ctx_.io.PostOfficeInput()) + ": " + sent.ToString());
  }

  Context& ctx_;
  std::function<void(const std::string&)> problem_;
};

}  // namespace olm
