/*
 * Builds the live services and registers each with the world on a fixed port. The quote board and
 * trading engine come first, because the services built after them are handed these shared
 * objects. Each service is then built in a unique_ptr, noted as a raw pointer in the result and
 * moved into the world.
 */
#include "sandbox/services/live_services/live_services.h"

namespace sandbox {

const std::map<std::string, int>& LiveServicePorts() {
  static const std::map<std::string, int> kPorts = {{"message_center", 8601},  {"quote_feed", 9080},
                                                    {"quote_feed_2", 9180},    {"trading_center", 8310},
                                                    {"strategy_router", 8088}, {"update_feed", 18090}};
  return kPorts;
}

LiveServices AddLiveServices(Sandbox& world, LiveServicesOptions options) {
  const auto& ports = LiveServicePorts();
  LiveServices live;
  live.board = std::make_shared<QuoteBoard>(&world.demo(), &world.generator(), &world.state().clock());
  // The trading centre and the order channel below both get this one engine, so they work on the
  // same trading state.
  live.engine = std::make_shared<TradingEngine>(&world.state(), &world.demo(), &world.bus(), &world.log(),
                                                live.board, options.trading);

  auto message_center = std::make_unique<MessageCenterService>(&world.state(), &world.bus(), &world.log(),
                                                               options.message_center);
  // The raw pointer has to be taken before the move, which leaves the unique_ptr empty.
  live.message_center = message_center.get();
  world.Add(std::move(message_center), ports.at("message_center"));

  QuoteFeedOptions second = options.quote_feed;
  second.name = "quote_feed_2";
  // Besides its name and port, the second feed differs from the first only in this empty catalogue
  // key; the board and the other options are the same.
  second.catalog_key.clear();
  auto feed = std::make_unique<QuoteFeedService>(&world.demo(), &world.generator(), live.board, &world.log(),
                                                 options.quote_feed);
  live.quote_feed = feed.get();
  world.Add(std::move(feed), ports.at("quote_feed"));
  auto feed_2 =
      std::make_unique<QuoteFeedService>(&world.demo(), &world.generator(), live.board, &world.log(), second);
  live.quote_feed_2 = feed_2.get();
  world.Add(std::move(feed_2), ports.at("quote_feed_2"));

  auto trading = std::make_unique<TradingCenterService>(live.engine, &world.state(), &world.log());
  live.trading_center = trading.get();
  world.Add(std::move(trading), ports.at("trading_center"));
  auto channel = std::make_unique<OrderChannelService>(live.engine, &world.state(), &world.log());
  live.order_channel = channel.get();
  // Set before the channel is handed over, while the local unique_ptr still holds it.
  channel->SetHeartbeat(options.order_channel_heartbeat_ms, options.order_channel_deadline_ms);
  world.Add(std::move(channel), ports.at("strategy_router"));

  auto update = std::make_unique<UpdateFeedService>(options.update_feed);
  live.update_feed = update.get();
  world.Add(std::move(update), ports.at("update_feed"));

  auto lookup = std::make_unique<AddressLookupService>();
  live.address_lookup = lookup.get();
  // This port comes from its own constant and is not in LiveServicePorts, so a caller walking that
  // map does not meet this service.
  world.Add(std::move(lookup), kAddressLookupPort);
  return live;
}

}  // namespace sandbox
