#pragma once
// Channels to the services: TLS or plaintext as transport_security.h decides
// for the address ("host:port", "grpcs://host:port" or "grpc://host:port").

#include <memory>
#include <string>

namespace grpc {
class Channel;
}

// A channel that tries a service that went away again within about
// two seconds (gRPC's own back-off grows to two minutes), so a restarted
// service is reached soon after it is back.
std::shared_ptr<grpc::Channel> CreateServiceChannel(const std::string& address);

// The same receiving up to 64 MiB (what the reply readers keep, with room)
// and sending up to 512 MiB: bar series and the full symbol table outgrow
// gRPC's 4 MiB default. The library assembles a message before it checks
// its size, so the channel's transport also has a memory quota of twice the
// limit: a call whose buffers pass it is cancelled (RESOURCE_EXHAUSTED,
// "Buffers full"), and a peer's oversized reply costs at most that much.
std::shared_ptr<grpc::Channel> CreateLargeMessageChannel(const std::string& address);
