// What another computer's post office puts on the broker: any topic and payload are
// read without fault, and whatever is read as a topic, a framed message or a receipt
// gives back exactly the bytes it was read from; no payload is both a message and a
// receipt.
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "postoffice/relay_format.h"

namespace olm {
namespace {

void CheckTopic(std::string_view topic) {
  std::string to, from;
  if (!ParseTopic(topic, &to, &from)) return;
  FUZZ_CHECK(AddressableId(to) && AddressableId(from));
  FUZZ_CHECK(TopicTo(to, from) == topic);
}

void CheckPayload(std::string_view payload) {
  std::string id, entry;
  const bool message = UnframePayload(payload, &id, &entry);
  if (message) {
    FUZZ_CHECK(IsMessageId(id));
    FUZZ_CHECK(FramePayload(id, entry) == payload);
  }
  std::string receipt;
  const bool is_receipt = ParseReceipt(payload, &receipt);
  if (is_receipt) {
    FUZZ_CHECK(IsMessageId(receipt));
    FUZZ_CHECK(ReceiptPayload(receipt) == payload);
  }
  FUZZ_CHECK(!(message && IsReceipt(payload)));
}

}  // namespace
}  // namespace olm

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = olm::fuzz::AsText(data, size);
  olm::CheckTopic(text);
  olm::CheckPayload(text);
  return 0;
}
