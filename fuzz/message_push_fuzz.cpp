// Message-centre frames through the push client's frame handling (no
// socket): login and subscribe replies, relays, and every push made into the
// main window's record.

#include <memory>
#include <string>

#include "frame_split.h"
#include "fuzz_support.h"
#include "quorvel/net/message_push_client.h"
#include "zov/clock.h"

namespace {

class FrameClient final : public CMessagePushClient {
 public:
  using CMessagePushClient::CMessagePushClient;
  // Being a member of a derived class is what lets this call OnMessage directly; the default-built
  // handle stands for a connection that does not exist.
  void Deliver(const std::string& frame) { OnMessage(zov::network::connection_hdl(), frame); }
};

class CountingPoster final : public quorvel::net::IPushPoster {
 public:
  // Takes ownership, so the record is destroyed on return. A null record is still counted but
  // reported as not posted.
  bool Post(uint32_t, std::unique_ptr<quorvel::net::PushRecord> record) override {
    ++posts;
    return record != nullptr;
  }
  int posts = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quorvel::fuzz::QuietProcess();
  quorvel::fuzz::QuietProtobuf();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return -1;
  zov::ManualClock clock;
  FrameClient client(clock);
  client.SetCredentials("1001", "token");
  client.SetPoster(std::make_shared<CountingPoster>());
  // Both topics are set up before the first frame, so frames meet a client with subscriptions;
  // only "investor.3" is withdrawn at the end.
  client.Subscribe("strategy.7");
  client.Subscribe("investor.3", "page");
  for (const std::string& frame : quorvel::fuzz::SplitFrames(quorvel::fuzz::AsText(data, size))) {
    client.Deliver(frame);
    // Time moves only here, by the same step for each frame, which makes a run repeatable from its
    // input alone.
    clock.Advance(1000);
  }
  client.SendHeartbeat();
  client.CheckReceiveTimeout();
  client.Unsubscribe("investor.3", "page");
  return 0;
}
