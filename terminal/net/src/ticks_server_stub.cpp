/*
 * Wraps the ticks service stub so that a blocking call's reply is counted before it is parsed. The
 * reply arrives as raw bytes, its entries are tallied against the most the request may return, and
 * only then is the message built. Asynchronous calls go straight to the generated stub and are not
 * counted. The factories at the end build the wrapper from a channel or an address.
 */
#include "net/ticks_server_stub.h"

#include <fmt/format.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <grpcpp/support/proto_buffer_reader.h>

#include <climits>
#include <future>
#include <string_view>

#include "net/channels.h"
#include "net/ticks_history.h"

namespace quorvel::net {
namespace {

using google::protobuf::internal::WireFormatLite;

constexpr int kEntryField = 3;  // `ticks` of TicksRsp, `kline` of KLineDataRsp

// The entries of a reply's bytes, read without building one; -1 for bytes
// that are no message (the parse then refuses them too).
int64_t CountEntries(grpc::ByteBuffer& bytes) {
  grpc::ProtoBufferReader reader(&bytes);
  google::protobuf::io::CodedInputStream in(&reader);
  // Lifts the stream's own size limit to the int maximum, so that it does not end the count early.
  in.SetTotalBytesLimit(INT_MAX);
  // A tag is the field number shifted left by three, plus the wire type: 3 * 8 + 2 = 26.
  const uint32_t entry_tag = WireFormatLite::MakeTag(kEntryField, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);
  int64_t count = 0;
  for (uint32_t tag = in.ReadTag(); tag != 0; tag = in.ReadTag()) {
    if (tag == entry_tag) ++count;
    // Steps over an entry by its length prefix, so its contents are neither decoded nor stored.
    if (!WireFormatLite::SkipField(&in, tag)) return -1;
  }
  // ReadTag returns 0 both at the end and on a malformed tag; this call tells the two apart.
  return in.ConsumedEntireMessage() ? count : -1;
}

// The stub interface lets callers such as RequestTicksKLineData use this class like the generated
// stub. A limit breach reaches them as an ordinary failed status.
class CountingTicksStub final : public ticks::Ticks::StubInterface {
 public:
  CountingTicksStub(std::shared_ptr<grpc::Channel> channel, std::string peer)
      : peer_(std::move(peer)),
        inner_(ticks::Ticks::NewStub(channel)),
        ticks_call_(channel),
        bars_call_(channel) {}

  grpc::Status GetTicks(grpc::ClientContext* context, const ticks::TicksReq& request,
                        ticks::TicksRsp* response) override {
    return Call(ticks_call_, context, "/ticks.Ticks/GetTicks", request, response, kMaxTicksPerReply);
  }
  grpc::Status GetKLineData(grpc::ClientContext* context, const ticks::KLineDataReq& request,
                            ticks::KLineDataRsp* response) override {
    // The limit follows from the request itself: a ten-day range of 1d bars allows 10 entries.
    // ReadKLineReply is later given the same BarsAsked bound.
    return Call(bars_call_, context, "/ticks.Ticks/GetKLineData", request, response,
                BarsAsked(request.ktype(), request.start_dt(), request.end_dt()));
  }
  async_interface* async() override { return inner_->async(); }

 private:
  template <typename Request, typename Reply>
  grpc::Status Call(grpc::TemplatedGenericStub<Request, grpc::ByteBuffer>& stub, grpc::ClientContext* context,
                    const std::string& method, const Request& request, Reply* response, int most) {
    grpc::ByteBuffer bytes;
    std::promise<grpc::Status> done;
    std::future<grpc::Status> answered = done.get_future();
    // The callback form is turned into a blocking call. The callback may refer to locals of this
    // function because the wait below does not return until it has set the status.
    stub.UnaryCall(context, method, grpc::StubOptions(), &request, &bytes,
                   [&done](grpc::Status status) { done.set_value(std::move(status)); });
    grpc::Status status = answered.get();
    if (!status.ok()) return status;
    // Read after the call has finished, when the context knows which peer answered.
    const std::string peer = PeerOf(*context);
    // Counting must come before Deserialize, which builds an object for each entry: many tiny
    // entries take far more memory parsed than as bytes.
    const int64_t entries = CountEntries(bytes);
    if (entries < 0) return grpc::Status(grpc::StatusCode::INTERNAL, fmt::format("{} 的应答无法解析", peer));
    if (entries > most) {
      // TellRefusedReply looks for this code to report an oversized reply instead of a plain
      // failure.
      return grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED,
                          fmt::format("{} 的应答有 {} 条，多于所请求的 {} 条", peer, entries, most));
    }
    if (!grpc::SerializationTraits<Reply>::Deserialize(&bytes, response).ok())
      return grpc::Status(grpc::StatusCode::INTERNAL, fmt::format("{} 的应答无法解析", peer));
    return status;
  }

  // The address the call reached ("ipv4:127.0.0.1:9000" as the library says it).
  std::string PeerOf(const grpc::ClientContext& context) const {
    std::string peer = context.peer();
    for (const char* scheme : {"ipv4:", "ipv6:"}) {
      // rfind with position 0 matches only at the start, so this removes a leading scheme and
      // nothing else.
      if (peer.rfind(scheme, 0) == 0) peer.erase(0, std::string_view(scheme).size());
    }
    // Falls back to the name given at construction when the library reports no peer.
    return peer.empty() ? peer_ : peer;
  }

  grpc::ClientAsyncResponseReaderInterface<ticks::TicksRsp>* AsyncGetTicksRaw(
      grpc::ClientContext* context, const ticks::TicksReq& request, grpc::CompletionQueue* cq) override {
    // The raw methods hand ownership to the caller, so the unique_ptr must let go of the reader
    // here.
    return inner_->AsyncGetTicks(context, request, cq).release();
  }
  grpc::ClientAsyncResponseReaderInterface<ticks::TicksRsp>* PrepareAsyncGetTicksRaw(
      grpc::ClientContext* context, const ticks::TicksReq& request, grpc::CompletionQueue* cq) override {
    // The Prepare variants return a call that has not started; the caller starts it with
    // StartCall.
    return inner_->PrepareAsyncGetTicks(context, request, cq).release();
  }
  grpc::ClientAsyncResponseReaderInterface<ticks::KLineDataRsp>* AsyncGetKLineDataRaw(
      grpc::ClientContext* context, const ticks::KLineDataReq& request, grpc::CompletionQueue* cq) override {
    return inner_->AsyncGetKLineData(context, request, cq).release();
  }
  grpc::ClientAsyncResponseReaderInterface<ticks::KLineDataRsp>* PrepareAsyncGetKLineDataRaw(
      grpc::ClientContext* context, const ticks::KLineDataReq& request, grpc::CompletionQueue* cq) override {
    return inner_->PrepareAsyncGetKLineData(context, request, cq).release();
  }

  const std::string peer_;
  std::unique_ptr<ticks::Ticks::Stub> inner_;
  // ByteBuffer as the reply type makes gRPC deliver the bytes undecoded, which is what allows
  // counting first. Requests keep their message type and are serialised as usual.
  grpc::TemplatedGenericStub<ticks::TicksReq, grpc::ByteBuffer> ticks_call_;
  grpc::TemplatedGenericStub<ticks::KLineDataReq, grpc::ByteBuffer> bars_call_;
};

}  // namespace

std::unique_ptr<ticks::Ticks::StubInterface> NewTicksServerStub(std::shared_ptr<grpc::Channel> channel,
                                                                std::string peer) {
  return std::make_unique<CountingTicksStub>(std::move(channel), std::move(peer));
}

std::unique_ptr<ticks::Ticks::StubInterface> NewTicksServerStub(const std::string& address) {
  // The address also serves as the fallback peer name in error texts.
  return NewTicksServerStub(CreateLargeMessageChannel(address), address);
}

}  // namespace quorvel::net
