#pragma once
// Channels to the services. Plaintext: the services speak it.

#include <memory>
#include <string>

namespace grpc {
class Channel;
}

// Plaintext channel with 512 MiB send and receive limits: bar series and the
// full symbol table outgrow gRPC's 4 MiB default.
std::shared_ptr<grpc::Channel> CreateLargeMessageChannel(const std::string& address);
