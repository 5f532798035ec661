/*
 * Opens gRPC channels with a connection of their own and sends already serialized requests by
 * method path, blocking until the reply's status and bytes are in.
 */
#include "test_support.h"

#include <grpcpp/generic/generic_stub.h>

#include <future>

namespace sandbox::testing {

std::shared_ptr<grpc::Channel> OwnChannel(const std::string& address) {
  grpc::ChannelArguments args;
  args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
  args.SetMaxReceiveMessageSize(512 * 1024 * 1024);
  return grpc::CreateCustomChannel(address, grpc::InsecureChannelCredentials(), args);
}

RawReply CallRaw(grpc::Channel* channel, const std::string& path, const std::string& request,
                 std::chrono::milliseconds deadline) {
  // The deleter does nothing because the caller keeps ownership; the stub's pointer must not free
  // the channel.
  grpc::GenericStub stub(std::shared_ptr<grpc::ChannelInterface>(channel, [](grpc::ChannelInterface*) {}));
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + deadline);
  grpc::Slice slice(request);
  grpc::ByteBuffer request_buffer(&slice, 1);
  grpc::ByteBuffer reply_buffer;
  std::promise<grpc::Status> done;
  stub.UnaryCall(&context, path, grpc::StubOptions(), &request_buffer, &reply_buffer,
                 [&done](grpc::Status status) { done.set_value(std::move(status)); });
  RawReply out;
  // Blocks until the callback has run, so the context, buffers and promise on this stack outlive
  // the call.
  out.status = done.get_future().get();
  if (out.status.ok()) {
    std::vector<grpc::Slice> slices;
    (void)reply_buffer.Dump(&slices);
    for (const auto& s : slices) out.bytes.append(reinterpret_cast<const char*>(s.begin()), s.size());
  }
  return out;
}

}  // namespace sandbox::testing
