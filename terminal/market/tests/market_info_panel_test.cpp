// The market information panel's texts of one quote, and its paint in the
// three skins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "app/dialog_kit/ui_language.h"
#include "app/theme_palette.h"
#include "market/market_information_ui.h"
#include "market/market_palette.h"
#include "market/news_panel.h"
#include "zov/canvas/canvas.h"
#include "zov/canvas/fixed_advance_text_measurer.h"
#include "zov/canvas/surface.h"
#include "zov/canvas/text_measurer.h"
#include "zov/canvas/text_observer.h"
#include "zov/uikit/horizontal_layout_ui.h"
#include "zov/uikit/list_ui.h"

namespace quorvel::market {
namespace {

MarketQuoteRecord Quote(double last, double pre_close) {
  MarketQuoteRecord quote{};
  quote.lastPrice = last;
  quote.preClose = pre_close;
  return quote;
}

TEST(MarketInfoPanelTest, HeaderTextsByPriceAndPreClose) {
  app::CUiLanguageManager::Instance().SetLanguage(app::kLangZhCN);
  MarketQuoteRecord auction = Quote(0, 10);
  auction.bidPrice[0] = auction.askPrice[0] = 10.5;
  struct Case {
    const char* what;
    MarketQuoteRecord quote;
    int decimals;
    const char* last;
    const char* change;
    const char* percent;
  } cases[] = {
      {"rise", Quote(11, 10), 2, "11.00", "+1.00", "+10.00%"},
      {"fall", Quote(9.5, 10), 2, "9.50", "-0.50", "-5.00%"},
      {"flat", Quote(10, 10), 2, "10.00", "0.00", "0.00%"},
      {"no pre-close", Quote(10, 0), 2, "10.00", "-", "-"},
      {"no trade", Quote(0, 10), 2, "0.00", "-", "-"},
      {"call auction", auction, 2, "10.50", "+0.50", "+5.00%"},
      {"three decimals", Quote(3.125, 3), 3, "3.125", "+0.125", "+4.17%"},
  };
  for (const Case& c : cases) {
    const MarketInfoTexts texts = BuildMarketInfoTexts(c.quote, c.decimals);
    EXPECT_EQ(texts.last_price, c.last) << c.what;
    EXPECT_EQ(texts.change, c.change) << c.what;
    EXPECT_EQ(texts.change_percent, c.percent) << c.what;
  }
}

TEST(MarketInfoPanelTest, BookVolumesAndFinanceFields) {
  app::CUiLanguageManager::Instance().SetLanguage(app::kLangZhCN);
  MarketQuoteRecord quote = Quote(10, 10);
  quote.volume = 100000;
  quote.openInterest = 100001;
  quote.turnover = 150000000;
  quote.bidPrice[0] = 9.99;
  quote.bidVolume[0] = 1200000;
  quote.askPrice[0] = 10.01;
  quote.askVolume[0] = 1200000;
  quote.roe = std::numeric_limits<double>::quiet_NaN();
  quote.totalMarketValue = 2.5e8;
  quote.floatMarketValue = 5e7;
  quote.outerVolume = 10000;
  const MarketInfoTexts texts = BuildMarketInfoTexts(quote, 2);
  EXPECT_EQ(texts.volume, "100000");
  EXPECT_EQ(texts.open_interest, "10.00万");
  EXPECT_EQ(texts.amount, "1.50亿");
  EXPECT_EQ(texts.bid_volume[0], "120.00万");
  EXPECT_EQ(texts.ask_volume[0], "1200000");
  EXPECT_EQ(texts.bid_price[0], "9.99");
  EXPECT_EQ(texts.ask_price[1], "");  // an empty level draws nothing
  EXPECT_EQ(texts.bid_volume[1], "");
  EXPECT_EQ(texts.roe, "nan%");  // not a number counts as set
  EXPECT_EQ(texts.eps, "--");
  EXPECT_EQ(texts.pe, "--");
  EXPECT_EQ(texts.turnover_rate, "--");
  EXPECT_EQ(texts.limit_up, "--");
  EXPECT_EQ(texts.outer_volume, "1.00万");
  EXPECT_EQ(texts.inner_volume, "--");
  EXPECT_EQ(texts.total_value, "2.50亿");
  EXPECT_EQ(texts.float_value, "50000000");
  EXPECT_EQ(texts.total_shares, "--");
  quote.turnover = 1e8;
  EXPECT_EQ(BuildMarketInfoTexts(quote, 2).amount, "10000.00万");
}

// Sets the machine's zone for a scope (the texts must not depend on it).
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedZone() {
    if (old_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", old_.c_str(), 1);
    }
    tzset();
  }

 private:
  std::string old_;
};

// A snapshot kept past the close shows when it was quoted, on the
// exchange's clock whatever zone the machine runs in.
TEST(MarketInfoPanelTest, TheSnapshotsTimeIsOnTheExchangesClock) {
  MarketQuoteRecord quote = Quote(10.83, 10.78);
  quote.time = 1'798'210'797;  // 2026-12-25 14:59:57 on the exchange's wall clock
  for (const char* zone : {"Asia/Shanghai", "UTC", "America/New_York"}) {
    ScopedZone pinned(zone);
    EXPECT_EQ(BuildMarketInfoTexts(quote, 2).time, "12-25 14:59:57") << zone;
  }
  quote.time = 0;
  EXPECT_EQ(BuildMarketInfoTexts(quote, 2).time, "") << "no time, none shown";
}

// Every drawn row lies inside the control, and the header's texts keep apart.
TEST(MarketInfoPanelTest, TheLayoutShowsWholeRowsAndKeepsTheHeaderTextsApart) {
  app::CUiLanguageManager::Instance().SetLanguage(app::kLangZhCN);
  zov::canvas::FixedAdvanceTextMeasurer measurer;  // digits 0.6 em, CJK 1 em
  zov::canvas::ScopedTextMeasurer scoped(measurer);
  MarketQuoteRecord quote = Quote(10.83, 10.78);
  quote.time = 1'798'210'797;
  const MarketInfoTexts texts = BuildMarketInfoTexts(quote, 2);

  struct Height {
    float height;
    float row;
    int header_rows, levels, quote_rows;
  } heights[] = {
      {520, 20, 2, 5, 13},                      // the full grid
      {620, 20, 2, 5, 13}, {288, 16, 2, 5, 5},  // the live page's column at 1366×768
      {150, 16, 2, 3, 0},  {30, 16, 1, 0, 0},
  };
  for (const Height& h : heights) {
    const MarketInfoLayout l = LayoutMarketInfo(260, h.height, "平安银行", "sz000001", texts);
    EXPECT_EQ(l.row, h.row) << h.height;
    EXPECT_EQ(l.header_rows, h.header_rows) << h.height;
    EXPECT_EQ(l.book_levels, h.levels) << h.height;
    EXPECT_EQ(l.quote_rows, h.quote_rows) << h.height;
    const int rows = l.header_rows + 2 * l.book_levels + l.quote_rows;
    EXPECT_LE(2 * l.inset + static_cast<float>(rows) * l.row, h.height) << h.height << ": a row is cut";
  }

  struct Header {
    const char* name;
    const char* code;
    bool with_time;
    const char* time;  // what is shown
    bool elided;
  } headers[] = {
      {"平安", "sz000001", true, "12-25 14:59:57", false},
      {"平安银行", "sz000001", true, "14:59:57", false},
      {"平安银行", "sz000001", false, "", false},
      {"中国平安保险集团", "sh601318", true, "14:59:57", false},  // the time on line 2
      {"中国平安保险集团股份有限", "sh601318", true, "14:59:57", true},
      {"", "rb2505", true, "12-25 14:59:57", false},
  };
  for (const Header& c : headers) {
    SCOPED_TRACE(c.name);
    MarketInfoTexts t = texts;
    if (!c.with_time) t.time.clear();
    const MarketInfoLayout l = LayoutMarketInfo(260, 520, c.name, c.code, t);
    EXPECT_EQ(l.time_text, c.time);
    EXPECT_EQ(l.name_elided, c.elided);
    std::vector<zov::canvas::RectF> line1, line2;
    for (const zov::canvas::RectF* box : {&l.name, &l.code, &l.time, &l.last, &l.change, &l.percent}) {
      if (box->IsEmpty()) continue;
      EXPECT_GE(box->left, 0);
      EXPECT_LE(box->right, 260);
      (box->top == 0 ? line1 : line2).push_back(*box);
    }
    for (const auto* line : {&line1, &line2}) {
      for (size_t i = 0; i < line->size(); ++i) {
        for (size_t j = 0; j < line->size(); ++j) {
          const auto& a = (*line)[i];
          const auto& b = (*line)[j];
          if (i != j && a.left <= b.left) {
            EXPECT_GE(b.left - a.right, 4) << "texts touch";
          }
        }
      }
    }
    EXPECT_FALSE(l.code.IsEmpty());
  }
}

// The grid's columns: the Chinese labels keep 56, 66, 56, 82; wider
// (translated) labels widen their columns and the values share what is left,
// never past the panel's width.
TEST(MarketInfoPanelTest, LabelColumnsTakeTheirLabelsMeasuredWidths) {
  struct Case {
    const char* what;
    float width, label1, label2;
    float x[4], w[4];
  } cases[] = {
      {"Chinese labels", 260, 26, 26, {0, 56, 122, 178}, {56, 66, 56, 82}},
      {"wider first labels, room for the values", 300, 61.2f, 40, {0, 70, 136, 192}, {70, 66, 56, 82}},
      {"both wider, values share the rest", 260, 66, 76, {0, 74, 121, 201}, {74, 47, 80, 58}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MarketInfoLayout l;
    FitMarketInfoColumns(l, c.width, c.label1, c.label2);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(l.column_x[i], c.x[i]) << i;
      EXPECT_EQ(l.column_w[i], c.w[i]) << i;
    }
    EXPECT_LE(l.column_x[3] + l.column_w[3], c.width);
  }
}

// Every text the panel draws, with its ink.
class RunLog final : public zov::canvas::TextRunObserver {
 public:
  RunLog() { zov::canvas::SetTextRunObserver(this); }
  ~RunLog() override { zov::canvas::SetTextRunObserver(nullptr); }
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;
  void OnTextRun(const zov::canvas::TextRun& run) override { runs.push_back(run); }
  std::vector<zov::canvas::TextRun> runs;
};

// A book volume of six or seven digits (a forex or index book) is wider than
// its column: it must not run into the price beside it. The row labels keep
// clear of the panel's left edge, where a chart's price axis may end.
TEST(MarketInfoPanelTest, BookTextsKeepClearOfTheirNeighbours) {
  app::CUiLanguageManager::Instance().SetLanguage(app::kLangZhCN);
  // The canvas's own measurer: the texts' ink is what they are placed by.
  struct Case {
    const char* what;
    double price;
    int decimals;
    int64_t volume;
  } cases[] = {
      {"a share book", 10.83, 2, 1200},
      {"six digits", 1.06942, 5, 800300},
      {"seven digits", 1.06949, 5, 4300400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMarketInformationUI panel;
    panel.SetPos({0, 0, 260, 520}, false);
    panel.SetName("EURUSD", "欧元/美元");
    MarketQuoteRecord quote = Quote(c.price, c.price);
    const double tick = std::pow(10.0, -c.decimals);
    for (int level = 0; level < 5; ++level) {
      quote.askPrice[level] = c.price + tick * (level + 1);
      quote.askVolume[level] = c.volume + 100 * level;
      quote.bidPrice[level] = c.price - tick * (level + 1);
      quote.bidVolume[level] = c.volume + 100 * (level + 5);
    }
    quote.volume = c.volume * 500;  // the day's volume: up to a ten-digit count in 万
    panel.SetDecimals(c.decimals);
    panel.SetQuote(quote);
    zov::canvas::Surface surface(260, 520);
    zov::canvas::Canvas canvas(surface);
    RunLog log;
    panel.DoPaint(canvas, panel.GetPos());
    const MarketInfoTexts& t = panel.texts();
    int pairs = 0;
    for (int level = 0; level < 5; ++level) {
      for (const auto& [p, v] : {std::pair{t.ask_price[level], t.ask_volume[level]},
                                 std::pair{t.bid_price[level], t.bid_volume[level]}}) {
        for (const auto& price : log.runs) {
          for (const auto& volume : log.runs) {
            const float apart = std::fabs(price.ink.bottom - volume.ink.bottom);
            if (price.text != p || volume.text != v || apart > 5) continue;
            ++pairs;
            EXPECT_GE(volume.ink.left - price.ink.right, 4) << p << " " << v;
            EXPECT_LE(volume.ink.right, 260) << v;
          }
        }
      }
    }
    EXPECT_EQ(pairs, 10);
    for (const auto& run : log.runs) EXPECT_GE(run.ink.left, 3) << run.text;
    // No two texts of a row touch.
    for (const auto& a : log.runs) {
      for (const auto& b : log.runs) {
        if (&a == &b || a.ink.left > b.ink.left || std::fabs(a.ink.bottom - b.ink.bottom) > 5) continue;
        EXPECT_GE(b.ink.left - a.ink.right, 4) << a.text << " " << b.text;
      }
    }
  }
}

TEST(MarketInfoPanelTest, PaintsInEachSkinFramedOnlyOnTheWhiteOne) {
  app::CUiLanguageManager::Instance().SetLanguage(app::kLangZhCN);
  const char* bin = std::getenv("QUORVEL_BINARY_DIR");
  ASSERT_NE(bin, nullptr);
  CMarketInformationUI panel;
  EXPECT_EQ(panel.GetInterface("CMarketInformationUI"), &panel);
  panel.SetPos({0, 0, 280, 520}, false);
  panel.SetSymbol("sh600519");
  panel.SetName("sh600519", "贵州茅台");
  MarketQuoteRecord quote = Quote(1520.5, 1500);
  for (int level = 0; level < 5; ++level) {
    quote.askPrice[level] = 1520.6 + level;
    quote.askVolume[level] = 100 * (level + 1);
    quote.bidPrice[level] = 1520.4 - level;
    quote.bidVolume[level] = 200 * (level + 1);
  }
  quote.volume = 123456;
  quote.turnover = 1.8e8;
  quote.netAssetsPerShare = 180.2;
  quote.eps = 50.1;
  panel.SetQuote(quote);
  for (int skin : {app::kThemeBlack, app::kThemeBlue, app::kThemeWhite}) {
    app::SelectThemePalette(skin, app::CurrentThemePalette());
    const app::ThemePalette& palette = app::CurrentThemePalette();
    zov::canvas::Surface surface(280, 520);
    zov::canvas::Canvas canvas(surface);
    panel.DoPaint(canvas, panel.GetPos());
    const std::string path =
        std::string(bin) + "/tests/market_info_panel_skin" + std::to_string(skin) + ".png";
    ASSERT_TRUE(surface.WritePng(path).ok());
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
    const bool framed = skin == app::kThemeWhite;
    // The right edge: the frame, or the background (values end 20 pixels before it).
    EXPECT_EQ(surface.PixelAt(279, 260) == palette.border, framed) << skin;
    EXPECT_EQ(surface.PixelAt(140, 5), palette.panelBackground) << skin;
    // Something was drawn in the rising colour of the header row.
    bool rise = false;
    for (int y = 30; y < 50 && !rise; ++y) {
      for (int x = 0; x < 80 && !rise; ++x) rise = surface.PixelAt(x, y) == palette.riseText;
    }
    EXPECT_TRUE(rise) << skin;

    // Shorter than the grid (the live page at 1366×768): whole rows only, so
    // the band below the last one holds no text.
    CMarketInformationUI short_panel;
    short_panel.SetPos({0, 0, 260, 288}, false);
    short_panel.SetName("sh600519", "贵州茅台");
    short_panel.SetQuote(quote);
    zov::canvas::Surface short_surface(260, 288);
    zov::canvas::Canvas short_canvas(short_surface);
    short_panel.DoPaint(short_canvas, short_panel.GetPos());
    int inked = 0;
    for (int y = 281; y < 287; ++y) {
      for (int x = 1; x < 259; ++x) inked += short_surface.PixelAt(x, y) != palette.panelBackground;
    }
    EXPECT_EQ(inked, 0) << skin << ": a row is cut at the bottom";
  }
  app::SelectThemePalette(app::kThemeBlack, app::CurrentThemePalette());
}

// The live page's quote column: the book's box first, the tick list what is
// left down to its least, the news panel its own height.
TEST(QuoteColumnTest, TheBookTakesItsRoomBeforeTheTickList) {
  constexpr int kBook = CMarketInformationUI::kContentHeight + 2 * CMarketInformationUI::kInsetTop;
  struct Case {
    const char* what;
    int height;
    bool news;
    int book;   // the book box's height
    int ticks;  // the tick list's
    int cards = 3;
  };
  // The news panel's header, symbol bar and status line, and its list's inset.
  constexpr int kEmptyNews = 28 + 24 + 24 + 12;
  const Case cases[] = {
      {"a tall column: the book its need, the ticks the rest", 950, false, kBook, 950 - kBook},
      {"1366 without news", 640, false, kBook, 640 - kBook},
      {"1366 with the news open: the ticks keep three rows", 640, true, 640 - 260 - CQuoteColumnUI::kListRoom,
       CQuoteColumnUI::kListRoom},
      {"1366 with the news open and no news: the book takes the panel's empty part", 640, true,
       640 - kEmptyNews - CQuoteColumnUI::kListRoom, CQuoteColumnUI::kListRoom, 0},
      {"one news card", 640, true, 640 - (kEmptyNews + 100) - CQuoteColumnUI::kListRoom,
       CQuoteColumnUI::kListRoom, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CQuoteColumnUI column;
    auto* book_box = new zov::uikit::CVerticalLayoutUI();
    book_box->Add(new CMarketInformationUI());
    auto* ticks = new zov::uikit::CListUI();
    auto* news = new zov::uikit::CVerticalLayoutUI();
    news->SetFixedHeight(260);
    news->SetVisible(c.news);
    for (int height : {28, 24, 24}) {
      news->Add(new zov::uikit::CHorizontalLayoutUI());
      news->GetItemAt(news->GetCount() - 1)->SetFixedHeight(height);
    }
    auto* cards = new zov::uikit::CVerticalLayoutUI();
    cards->SetInset({6, 6, 6, 6});
    for (int i = 0; i < c.cards; ++i) {
      cards->Add(new zov::uikit::CControlUI());
      cards->GetItemAt(i)->SetFixedHeight(100);
    }
    news->Add(cards);
    column.Add(book_box);
    column.Add(ticks);
    column.Add(news);
    column.SetPos(zov::uikit::RECT{0, 0, 260, c.height});
    EXPECT_EQ(book_box->GetPos().bottom - book_box->GetPos().top, c.book);
    EXPECT_EQ(ticks->GetPos().bottom - ticks->GetPos().top, c.ticks);
  }
}

TEST(NewsPanelTest, OnlyWebAddressesOpenAndCardBordersFollowTheSkin) {
  const NewsLinkTable links = {{"lt.news.item.0", "HTTPS://news.example.com/a"},
                               {"lt.news.item.1", "javascript:alert(1)"},
                               {"lt.news.item.2", "file:///etc/passwd"},
                               {"lt.news.item.3", "http://localhost/b"}};
  EXPECT_EQ(NewsLinkOf(links, "lt.news.item.0"), "HTTPS://news.example.com/a");
  EXPECT_EQ(NewsLinkOf(links, "lt.news.item.1"), "");
  EXPECT_EQ(NewsLinkOf(links, "lt.news.item.2"), "");
  EXPECT_EQ(NewsLinkOf(links, "lt.news.item.3"), "http://localhost/b");
  EXPECT_EQ(NewsLinkOf(links, "lt.news.item.9"), "");

  MarketPalette colours;
  colours.window_background = 0xFFF0F0F0;
  EXPECT_EQ(NewsCardBorderColour(colours), 0xFF8B95A3u);
  colours.window_background = 0xFF1E1E2E;
  colours.accent = 0xFF4DA3FF;
  EXPECT_EQ(NewsCardBorderColour(colours), 0xFF7A96B8u);
  colours.accent = 0xFFF85E1C;
  EXPECT_EQ(NewsCardBorderColour(colours), 0xFF8A9BB0u);
  // The corner diameter never exceeds the rectangle.
  EXPECT_EQ(BuildRoundRectPath(0, 0, 4, 10, 3).Bounds().width(), 4);
}

// A news item of 08:16 China time reads 08:16 on a machine running in UTC too.
TEST(NewsPanelTest, PublishTimesAreOnTheExchangesClock) {
  const std::string saved = std::getenv("TZ") != nullptr ? std::getenv("TZ") : "";
  for (const char* zone : {"UTC", "Asia/Shanghai", "America/New_York"}) {
    SCOPED_TRACE(zone);
    setenv("TZ", zone, 1);
    tzset();
    EXPECT_EQ(NewsPublishTimeText(1765930560), "12-17 08:16");  // 2025-12-17 00:16 UTC
    EXPECT_EQ(NewsPublishTimeText(0), "");
  }
  setenv("TZ", saved.c_str(), 1);
  tzset();
}

}  // namespace
}  // namespace quorvel::market
