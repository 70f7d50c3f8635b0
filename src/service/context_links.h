// The service's links to the messaging layer and the registry of its context.
#pragma once

#include "context/context.h"
#include "service/service_links.h"
#include "service/service_texts.h"

namespace olm {

class ContextLinks : public ServiceLinks {
 public:
  explicit ContextLinks(Context& ctx) : ctx_(ctx) {}

  std::string ReceiveMessage() override { return ctx_.io.ReceiveMessage(kServiceApp, 0); }
  std::string CurrentSource() override { return ctx_.io.current_source(); }
  // A report that cannot be sent is lost, as the service's writes are; the File log
  // says so.
  void ReplyToSource(std::string_view text) override { ctx_.io.ReplyToSource(text).IgnoreError(); }
  void SendMessage(std::string_view to_computer, std::string_view text) override {
    std::string source = ctx_.registry.GetLocalID();
    ctx_.io.SendMessage(source, to_computer, text).IgnoreError();
  }
  std::string GetLocalID() override { return ctx_.registry.GetLocalID(); }
  void LogUse(std::string_view message) override {
    if (ctx_.file.file_log_on()) ctx_.file.WriteLog("TLP_use.log", message);
  }
  int32_t GetPulse() override { return ctx_.registry.GetPulse(); }

 private:
  Context& ctx_;
};

}  // namespace olm
