// The pure parts of the market watch: label looks, palette roles, bar
// transformations, layout sections, symbols and pool types.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>

#include "app/theme_palette.h"
#include "market/app_names.h"
#include "market/bar_transforms.h"
#include "market/layout_sections.h"
#include "market/market_palette.h"
#include "market/market_watch_controller.h"
#include "market/zndp_labels.h"
#include "net/market_records.h"

namespace quorvel::market {
namespace {

// Fills a local palette, so the label tests get the same colours whichever skin the process
// currently shows.
MarketPalette BlackSkin() {
  app::ThemePalette palette;
  app::SelectThemePalette(app::kThemeBlack, palette);
  return MarketColours(palette);
}

TEST(ZndpLabelsTest, AmountTextsAndColours) {
  const MarketPalette c = BlackSkin();
  struct Row {
    double amount;
    const char* text;
    uint32_t colour;
  };
  // The unit limits are strict: 10000 and 1e8 keep the smaller unit, and one more switches it.
  // Decimals shrink as the number grows within 万: 10001 gives 1.0001 and prints "1.00万", 1e6 + 1
  // prints one decimal, 1e7 + 1 none. Colour has its own limit: 1e9 and 1e9 + 1 both read
  // "10.00亿", but only the second is above it and takes the large-amount colour.
  const Row rows[] = {
      {0, "0.0", c.research_tag},           {10000, "10000.0", c.research_tag},
      {10001, "1.00万", c.research_tag},    {1e6 + 1, "100.0万", c.research_tag},
      {1e7 + 1, "1000万", c.research_tag},  {1e8, "10000万", c.research_tag},
      {1e8 + 1, "1.00亿", c.research_tag},  {1e9, "10.00亿", c.research_tag},
      {1e9 + 1, "10.00亿", c.large_amount}, {-5, "-5.0", c.research_tag},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.amount);
    const LabelLook look = AmountLook(row.amount, c);
    EXPECT_EQ(look.text, row.text);
    EXPECT_EQ(look.colour, row.colour);
  }
}

TEST(ZndpLabelsTest, VolumeRatioTextsAndColours) {
  const MarketPalette c = BlackSkin();
  struct Row {
    int64_t outer, inner;
    const char* text;
    uint32_t colour;
  };
  // The text is inner divided by outer, so 100 and 70 give 70 / 100 = "0.70". A zero or negative
  // outer volume has no ratio and shows "--". The colour runs in bands on both sides of 1: 0.90
  // rises, while 1.00 itself already counts as falling, and 0.70 and 1.60 are far enough out for
  // colours of their own.
  const Row rows[] = {
      {0, 500, "--", c.secondary_text},   {-3, 1, "--", c.secondary_text}, {100, 70, "0.70", c.large_amount},
      {100, 160, "1.60", c.research_tag}, {100, 100, "1.00", c.fall},      {100, 90, "0.90", c.rise},
      {100, 120, "1.20", c.fall},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.outer << "/" << row.inner);
    const LabelLook look = VolumeRatioLook(row.outer, row.inner, c);
    EXPECT_EQ(look.text, row.text);
    EXPECT_EQ(look.colour, row.colour);
  }
}

TEST(ZndpLabelsTest, HotspotRanks) {
  const MarketPalette c = BlackSkin();
  struct Row {
    int32_t rank;
    const char* text;
    // Optional, because rank 0 must yield no colour at all, which differs from a colour whose
    // value is 0.
    std::optional<uint32_t> colour;
  };
  // The rows pin the band edges between 3 and 4 and between 9 and 10. The change from positive to
  // negative mark lies somewhere between 6 and 9 and is not pinned here.
  const Row rows[] = {{0, "", std::nullopt},     {3, "3", c.rise},          {4, "4", c.positive_mark},
                      {6, "6", c.positive_mark}, {9, "9", c.negative_mark}, {10, "10", c.primary_text}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rank);
    const LabelLook look = HotspotRankLook(row.rank, c);
    EXPECT_EQ(look.text, row.text);
    EXPECT_EQ(look.colour, row.colour);
  }
}

TEST(ZndpLabelsTest, CodeNameAndChangeColours) {
  const MarketPalette c = BlackSkin();
  // The prefix is compared with its case: the same digits behind "SZ" get the ordinary colour.
  EXPECT_EQ(CodeColour("sz300750", c), c.special_code);
  EXPECT_EQ(CodeColour("SZ300750", c), c.primary_text);
  EXPECT_EQ(CodeColour("sh600000", c), c.primary_text);

  stZndpStockData record;
  // Both a rank and a topic flag are set, so the next check shows which takes precedence rather
  // than just that each works.
  record.hotspot_rank = 2;
  record.in_rd1 = true;
  EXPECT_EQ(NameColour(record, c).colour, c.rise);  // the rank wins
  EXPECT_FALSE(NameColour(record, c).zov_font);
  record.in_zov = true;
  EXPECT_TRUE(NameColour(record, c).zov_font);
  // in_zov stays true from above. Without a rank the colour falls back to the topic flag's, and
  // the special font goes too, so the font needs the rank as well as the flag.
  record.hotspot_rank = 0;
  EXPECT_EQ(NameColour(record, c).colour, c.hot_topic[0]);
  EXPECT_FALSE(NameColour(record, c).zov_font);
  EXPECT_EQ(NameColour(stZndpStockData{}, c).colour, c.primary_text);

  T_TickData tick;
  // Before a first trade the price is 0. Equal best bid and ask then stand in for it: 10.5 against
  // a previous close of 10 counts as a rise. 10.5 is exact in a float, so the comparison as
  // doubles holds.
  tick.price = 0;
  tick.bid_price[0] = 10.5f;
  tick.ask_price[0] = 10.5f;
  tick.pre_close = 10;
  EXPECT_DOUBLE_EQ(EffectiveLastPrice(tick), 10.5);
  EXPECT_EQ(ChangeColour(EffectiveLastPrice(tick), tick.pre_close, c), c.rise);
  tick.ask_price[0] = 10.6f;  // no matched auction: no price, flat
  EXPECT_EQ(ChangeColour(EffectiveLastPrice(tick), tick.pre_close, c), c.flat);
  EXPECT_EQ(PriceText(10.5, 2), "10.50");
  // A negative digit count prints no decimals and no point, and 10.5 becomes "10", not "11".
  EXPECT_EQ(PriceText(10.5, -1), "10");
}

// The UI tick's own fixed-point writer must print exactly what fmt prints.
TEST(ZndpLabelsTest, FixedTextsMatchFmtEverywhere) {
  // Hand-picked rounding cases: 0.125, 0.375, 2.5 and 3.5 are exact binary ties at some digit
  // count, 1.005 is stored slightly below its decimal value, and -0.0 and -0.001 must keep their
  // minus sign even when only zeros are printed.
  std::vector<double> values = {0,    -0.0,      0.125,  0.375,   2.5,  3.5,           -0.001,   1.005,
                                10.5, 1e9 + 0.5, 99.995, -12.345, 1e14, 123456789.125, 0.0049999};
  std::mt19937_64 random(42);
  for (int i = 0; i < 20000; ++i) {
    // Drawing the exponent instead of the value spreads the samples evenly over the magnitudes
    // from 0.0001 to 1e12. A uniform draw of the value itself would almost never produce a small
    // price.
    const double magnitude = std::pow(10.0, std::uniform_real_distribution<>(-4, 12)(random));
    values.push_back((i % 3 == 0 ? -1 : 1) * magnitude);
    values.push_back(std::round(magnitude * 1000) / 1000);  // prices with few decimals
  }
  // The longest text is 1e14 with four decimals: 15 digits, a point and 4 more, 20 characters.
  char text[64];
  for (double value : values) {
    for (int digits = 0; digits <= 4; ++digits) {
      const std::string expected = fmt::format("{:.{}f}", value, digits);
      // An assertion rather than an expectation: the loops make 40015 values times 5 digit counts,
      // about 200,000 comparisons, and a broken writer would otherwise report nearly every one.
      ASSERT_EQ(std::string(text, FormatFixed(value, digits, text)), expected)
          << value << " digits " << digits;
    }
  }
}

// Roles sit at the shell palette's positions; values as the skins define them.
TEST(MarketPaletteTest, RolesPerSkin) {
  struct Row {
    int skin;
    // The rows below fill these fields by position and nearly all share one type, so reordering
    // them without reordering the rows still compiles and compares the wrong roles.
    uint32_t list_background, grid_line, header_background, accent, scroll_bar_background, scroll_bar_thumb,
        window_background, secondary_text, highlight_text, primary_text, rise, fall, research_tag,
        card_background, border, tag_background, panel_background;
    std::array<uint32_t, 5> hot_topic;
  };
  const Row rows[] = {
      {app::kThemeBlack,
       0xFF262626,
       0xFF3A3A3A,
       0xFF141414,
       0xFFF85E1C,
       0xFF070707,
       0xFF282828,
       0xFF070707,
       0xFFC0C0C0,
       0xFFF5FDA6,
       0xFFC0C0C0,
       0xFFFF5C5C,
       0xFF39E365,
       0xFF02E2F4,
       0xFF1A1A1A,
       0xFF3A4658,
       0xFF121212,
       0xFF070707,
       {0xFFFF80FF, 0xFFFF8040, 0xFF02E2F4, 0xFF0080FF, 0xFF80FF80}},
      {app::kThemeBlue,
       0xFF1B2330,
       0xFF34425A,
       0xFF141C28,
       0xFF4DA3FF,
       0xFF0F1620,
       0xFF2C3A50,
       0xFF0F1620,
       0xFFB8C4D4,
       0xFFFFD060,
       0xFFE6ECF5,
       0xFFFF5C5C,
       0xFF39E365,
       0xFF4DA3FF,
       0xFF161E2A,
       0xFF34425A,
       0xFF1A2434,
       0xFF0F1620,
       {0xFFFF80FF, 0xFFFF8040, 0xFF4DA3FF, 0xFF69B1FF, 0xFF69F0AE}},
      {app::kThemeWhite,
       0xFFF8F4EE,
       0xFFE4D8C8,
       0xFFF3EDE4,
       0xFFA74B07,
       0xFFEFE6D8,
       0xFFCDBBA6,
       0xFFF8F4EE,
       0xFF6D655E,
       0xFF3A322C,
       0xFF3A322C,
       0xFFBB3431,
       0xFF147633,
       0xFF00717C,
       0xFFF3EDE4,
       0xFFE4D8C8,
       0xFFF0E6D6,
       0xFFFBF8F3,
       {0xFFC2185B, 0xFFB53F00, 0xFF00717C, 0xFF1565C0, 0xFF276C2B}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.skin);
    app::ThemePalette palette;
    app::SelectThemePalette(row.skin, palette);
    const MarketPalette c = MarketColours(palette);
    EXPECT_EQ(c.list_background, row.list_background);
    EXPECT_EQ(c.grid_line, row.grid_line);
    EXPECT_EQ(c.header_background, row.header_background);
    EXPECT_EQ(c.accent, row.accent);
    EXPECT_EQ(c.scroll_bar_background, row.scroll_bar_background);
    EXPECT_EQ(c.scroll_bar_thumb, row.scroll_bar_thumb);
    EXPECT_EQ(c.window_background, row.window_background);
    EXPECT_EQ(c.secondary_text, row.secondary_text);
    EXPECT_EQ(c.highlight_text, row.highlight_text);
    EXPECT_EQ(c.primary_text, row.primary_text);
    EXPECT_EQ(c.rise, row.rise);
    EXPECT_EQ(c.fall, row.fall);
    EXPECT_EQ(c.research_tag, row.research_tag);
    EXPECT_EQ(c.card_background, row.card_background);
    EXPECT_EQ(c.border, row.border);
    EXPECT_EQ(c.tag_background, row.tag_background);
    EXPECT_EQ(c.panel_background, row.panel_background);
    EXPECT_EQ(c.hot_topic, row.hot_topic);
    EXPECT_EQ(IsLightSkin(c), row.skin == app::kThemeWhite);
  }
  MarketPalette c;
  // The limit sits at 0xE1: this grey still counts as light, and lowering the green channel alone
  // by one step makes it dark.
  c.window_background = 0xFFE1E1E1;
  EXPECT_TRUE(IsLightSkin(c));
  c.window_background = 0xFFE1E0E1;
  EXPECT_FALSE(IsLightSkin(c));
}

// ---------------------------------------------------------------- bars

int64_t UtcMidnight(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  // timegm reads the fields as UTC and ignores the TZ variable, so the weekly test can switch
  // zones without moving its own input.
  return static_cast<int64_t>(timegm(&tm));
}

KLineBar DayBar(int64_t time, double close, int64_t volume = 100) {
  KLineBar bar;
  bar.time = time;
  // High and low are then moved one away from the close, so a close of 10 gives high 11 and low 9,
  // and a transformation that handles only the close shows up.
  bar.open = bar.high = bar.low = bar.close = close;
  bar.high = close + 1;
  bar.low = close - 1;
  bar.volume = volume;
  return bar;
}

// As the expected factors show, fenhong and songzhuangu count per ten shares, while suogu is used
// directly as a price ratio by category 11.
XdxrEvent Event(int y, int m, int d, int category, double fenhong, double songzhuangu, double suogu = 0) {
  XdxrEvent e;
  e.year = y;
  e.month = m;
  e.day = d;
  e.category = category;
  e.fenhong = fenhong;
  e.songzhuangu = songzhuangu;
  e.suogu = suogu;
  return e;
}

TEST(BarTransformsTest, ForwardAdjustment) {
  const int64_t d1 = UtcMidnight(2024, 6, 3), d2 = UtcMidnight(2024, 6, 4), d3 = UtcMidnight(2024, 6, 5);
  struct Row {
    const char* name;
    double close_before;
    XdxrEvent event;
    double price_factor;
    int64_t volume_before;
  };
  // A dividend of 2 per 10 is 0.2 a share: (10 - 0.2) / 10 = 0.98, with volume untouched. Ten
  // bonus shares per 10 double the count: the price factor is 10 / (10 + 10) = 0.5 and 100 shares
  // become 200. The last three rows must leave every bar as it was, including the zero ratio,
  // which would otherwise wipe out the prices.
  const Row rows[] = {
      {"dividend 2 per 10 at close 10", 10, Event(2024, 6, 4, 1, 2, 0), 0.98, 100},
      {"10-for-10 bonus at close 20", 20, Event(2024, 6, 4, 1, 0, 10), 0.5, 200},
      {"event before the first bar", 10, Event(2024, 6, 1, 1, 2, 0), 1.0, 100},
      {"split with ratio 0 is ignored", 10, Event(2024, 6, 4, 11, 0, 0, 0), 1.0, 100},
      {"category 2 is ignored", 10, Event(2024, 6, 4, 2, 2, 0), 1.0, 100},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<KLineBar> bars = {DayBar(d1, row.close_before), DayBar(d2, 9), DayBar(d3, 9.5)};
    ApplyForwardAdjustment(bars, {row.event});
    EXPECT_NEAR(bars[0].close, row.close_before * row.price_factor, 1e-9);
    EXPECT_NEAR(bars[0].high, (row.close_before + 1) * row.price_factor, 1e-9);
    EXPECT_EQ(bars[0].volume, row.volume_before);
    EXPECT_DOUBLE_EQ(bars[1].close, 9);  // the ex-rights day itself is not scaled
    EXPECT_EQ(bars[1].volume, 100);
  }
}

TEST(BarTransformsTest, TwoEventsCompound) {
  std::vector<KLineBar> bars = {DayBar(UtcMidnight(2024, 6, 3), 10), DayBar(UtcMidnight(2024, 6, 5), 10),
                                DayBar(UtcMidnight(2024, 6, 7), 10)};
  // The events come newest first, so their order in the list must not matter. The dividend factor
  // uses the raw close of 10, giving 0.98; taken from the already halved 5 it would be 0.96. The
  // first bar gets both factors, 4.9, and the second only the split, 5, with its volume doubled to
  // 200.
  ApplyForwardAdjustment(bars, {Event(2024, 6, 7, 11, 0, 0, 0.5), Event(2024, 6, 4, 1, 2, 0)});
  EXPECT_NEAR(bars[0].close, 10 * 0.98 * 0.5, 1e-9);
  EXPECT_NEAR(bars[1].close, 10 * 0.5, 1e-9);
  EXPECT_EQ(bars[1].volume, 200);
  EXPECT_DOUBLE_EQ(bars[2].close, 10);
}

// Weeks start on Monday's wall-clock midnight whatever the machine's zone.
TEST(BarTransformsTest, WeeklyBarsFromDailyBars) {
  for (const char* zone : {"Asia/Shanghai", "America/New_York"}) {
    SCOPED_TRACE(zone);
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    const std::string saved = std::getenv("TZ") ? std::getenv("TZ") : "";
    setenv("TZ", zone, 1);
    tzset();
    std::vector<KLineBar> daily;
    // Monday to Friday, closing 13 to 17. The week therefore opens at 13, closes at 17, reaches 17
    // + 1 = 18 and 13 - 1 = 12, and sums 5 times 10 to a volume of 50.
    for (int day = 3; day <= 7; ++day) daily.push_back(DayBar(UtcMidnight(2024, 6, day), 10 + day, 10));
    // Its week has no Monday bar, yet the weekly bar must be stamped Monday the 10th, not with the
    // first day that traded.
    daily.push_back(DayBar(UtcMidnight(2024, 6, 12), 20, 5));  // a Wednesday
    std::vector<KLineBar> weekly;
    AggregateWeeklyBars(daily, weekly);
    ASSERT_EQ(weekly.size(), 2u);
    EXPECT_EQ(weekly[0].time, UtcMidnight(2024, 6, 3));
    EXPECT_EQ(weekly[0].tm.tm_wday, 1);
    EXPECT_DOUBLE_EQ(weekly[0].open, 13);
    EXPECT_DOUBLE_EQ(weekly[0].close, 17);
    EXPECT_DOUBLE_EQ(weekly[0].high, 18);
    EXPECT_DOUBLE_EQ(weekly[0].low, 12);
    EXPECT_EQ(weekly[0].volume, 50);
    EXPECT_EQ(weekly[1].time, UtcMidnight(2024, 6, 10));
    EXPECT_DOUBLE_EQ(weekly[0].amount, 0);
    setenv("TZ", saved.c_str(), 1);
    tzset();
  }
  // Starts with three stale bars: an empty input must clear the output, not leave it alone.
  std::vector<KLineBar> weekly(3);
  AggregateWeeklyBars({}, weekly);
  EXPECT_TRUE(weekly.empty());
}

TEST(BarTransformsTest, ChartBarRecordsConvertFieldByField) {
  quorvel::strategy::ChartBarRecord record;
  record.time = UtcMidnight(2024, 6, 3);
  record.tm_mday = 3;
  record.open = 1;
  record.close = 2;
  record.high = 3;
  record.low = 0.5;
  record.volume = 7;
  // Two fields change their name on the way: reserved arrives as tradeCount and turnover as
  // amount.
  record.reserved = 8;
  record.turnover = 9;
  record.buy_volume = 4;
  record.sell_volume = 3;
  const auto bars = ToKLineBars({record});
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0].time, record.time);
  EXPECT_EQ(bars[0].tm.tm_mday, 3);
  EXPECT_DOUBLE_EQ(bars[0].high, 3);
  EXPECT_EQ(bars[0].tradeCount, 8);
  EXPECT_DOUBLE_EQ(bars[0].amount, 9);
  EXPECT_EQ(bars[0].buyVolume, 4);
  EXPECT_EQ(bars[0].sellVolume, 3);
}

TEST(MarketSymbolsTest, AShareStocksAndPoolTypes) {
  struct Row {
    const char* symbol;
    bool stock;
  };
  // The digits mean something only together with the exchange: 000001 is a stock under "sz" but
  // not under "sh". Five digits, an upper-case prefix and other exchanges are refused.
  const Row rows[] = {{"sz399001", false}, {"sh000001", false}, {"sz300750", true}, {"bj430047", true},
                      {"sh600519", true},  {"sz000001", true},  {"bj830799", true}, {"sh60051", false},
                      {"SH600519", false}, {"sz200001", false}, {"hk00700", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.symbol);
    EXPECT_EQ(IsAShareStockSymbol(row.symbol), row.stock);
  }
  // The market picks the base name and the period index the ending: 0 adds nothing, 1 "60m", 2
  // "week", 3 "month".
  EXPECT_EQ(ZndpPoolType(kZndpStocks, 2), "hs300.week");
  EXPECT_EQ(ZndpPoolType(kZndpFutures, 1), "futmain.60m");
  EXPECT_EQ(ZndpPoolType(kZndpHkStocks, 3), "hkstocks.month");
  EXPECT_EQ(ZndpPoolType(kZndpStocks, 0), "hs300");
  EXPECT_EQ(MarketViewSuffix(0), "stocks");
  EXPECT_EQ(MarketViewSuffix(1), "stocks.hk");
  // Indexes without a suffix, inside the range or past it, give an empty string rather than a
  // neighbour's name.
  EXPECT_EQ(MarketViewSuffix(2), "");
  EXPECT_EQ(MarketViewSuffix(3), "futures");
  EXPECT_EQ(MarketViewSuffix(4), "");
  EXPECT_EQ(MarketViewSuffix(5), "foreign");
  EXPECT_EQ(MarketViewSuffix(9), "");
}

TEST(LayoutSectionsTest, SectionsAndPeriods) {
  // Layout 11 stands before layout 1 on purpose: a plain search for "1:" would hit the tail of
  // "11:" and return or overwrite the wrong section.
  std::string text = "11:1,2,3,4,5,6;1:7,7,7,7,7,7";
  EXPECT_EQ(GetLayoutSection(text, 1), "7,7,7,7,7,7");
  EXPECT_EQ(GetLayoutSection(text, 11), "1,2,3,4,5,6");
  EXPECT_EQ(GetLayoutSection(text, 2), "");
  SetLayoutSection(text, 1, "0");
  EXPECT_EQ(text, "11:1,2,3,4,5,6;1:0");
  // Layout 7 has no section yet, so it is appended behind a semicolon, whereas the call above
  // replaced an existing one in place.
  SetLayoutPeriodsSection(text, 7, {4, 1, 13, 2, 3, 0});
  EXPECT_EQ(text, "11:1,2,3,4,5,6;1:0;7:4,1,13,2,3,0");
  // Each entry keeps its position. The non-number, 21, -1 and the missing sixth entry all become
  // -1, so a bad entry never shifts the ones after it.
  EXPECT_EQ(ParseLayoutPeriods("4,x,21,-1,3"), (std::array<int, 6>{4, -1, -1, -1, 3, -1}));
  // The first section of an empty text gets no leading semicolon.
  std::string empty;
  SetLayoutSection(empty, 3, "a");
  EXPECT_EQ(empty, "3:a");
}

}  // namespace
}  // namespace quorvel::market

namespace quorvel::market {
namespace {

TEST(ZndpRowOrder, LargerSortValueFirst) {
  // The equal pair must give false: std::sort requires a strict ordering, and a comparison that is
  // true for equal values makes its behaviour undefined.
  struct Case {
    double a, b;
    bool a_first;
  } cases[] = {{2.5, 1.0, true}, {1.0, 2.5, false}, {3.0, 3.0, false}, {-1.0, -2.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    stSortRowData a, b;
    a.sort_value = c.a;
    b.sort_value = c.b;
    EXPECT_EQ(ZndpRowSortValueGreater(a, b), c.a_first);
  }
  std::vector<stSortRowData> rows(4);
  const double values[] = {1, 4, 2, 3};
  for (size_t i = 0; i < rows.size(); ++i) rows[i].sort_value = values[i];
  std::sort(rows.begin(), rows.end(), ZndpRowSortValueGreater);
  EXPECT_EQ(rows.front().sort_value, 4);
  EXPECT_EQ(rows.back().sort_value, 1);
}

}  // namespace
}  // namespace quorvel::market
