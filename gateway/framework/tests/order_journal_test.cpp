/*
 * Exercises a SQLite-backed journal that files orders, trade keys and last order ids by day, and
 * with it the reserve of external ids and the rule that picks the trading day. Most tests write
 * through the Save calls and read back with Load, often after the file has been closed, damaged or
 * replaced in between. The journal either opens its own file or borrows a connection through a
 * callback and a shared mutex. Each test that needs files works in its own temporary folder, so no
 * state passes between tests.
 */
#include "quorvel/gateway/order_journal.h"

#include <gtest/gtest.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "zov/testing/log_capture.h"
#include "zov/testing/temp_dir.h"
#include "zov/testing/zone_pin.h"
#include "zov/time_text.h"

namespace quorvel::gateway {
namespace {

// Builds a fresh order in which only strategy, id and reference vary. Status and fill fields keep
// their defaults, and later checks lean on that: an untouched order is not Final and has a filled
// quantity of 0.
JournalOrder Order(int strategy, int id, const std::string& ref) {
  JournalOrder o;
  o.strategy_id = strategy;
  o.order_id = id;
  o.own_ref = ref;
  o.symbol = "rb2601";
  o.buy_sell = 'B';
  o.open_close = 'O';
  o.price = 3000;
  o.qty = 1;
  return o;
}

TEST(OrderJournalTest, AnOrderSavedAgainKeepsItsPlaceAndTakesTheNewState) {
  zov::testing::TempDir dir("gw_journal");
  auto journal = OrderJournal::Open(dir.File("j.db"));
  ASSERT_TRUE(journal);
  // Day 0 is the answer of a journal that holds nothing yet.
  EXPECT_EQ(journal->LatestDay(), 0);
  // Id 2 goes in before id 1, so that the order of first saving differs from the order of ids and
  // Load can be seen to follow the former.
  ASSERT_TRUE(journal->SaveOrder(20261218, Order(3, 2, "1.7.12")));
  ASSERT_TRUE(journal->SaveOrder(20261218, Order(3, 1, "1.7.11")));
  // Same day, strategy, id and reference as the first save, so this must change the existing row
  // and leave two orders, not three.
  auto working = Order(3, 2, "1.7.12");
  // The run of blanks inside the broker id has to come back unchanged, since the check below
  // compares the exact text.
  working.broker_id = "SHFE.t1.  42";
  working.status = kJournalPartFilled;
  working.status_text = "部分成交还在队列中";
  working.filled_qty = 1;
  working.fill_price = 3001;
  working.detail = "x";
  ASSERT_TRUE(journal->SaveOrder(20261218, working));
  ASSERT_TRUE(journal->SaveLastOrderId(20261218, 3, 2));
  ASSERT_TRUE(journal->SaveTradeKey(20261218, "SHFE.20261218.1"));
  // Saving a key twice is a success, not an error, and still leaves a single copy for Load.
  ASSERT_TRUE(journal->SaveTradeKey(20261218, "SHFE.20261218.1"));

  const JournalDay day = journal->Load(journal->LatestDay());
  EXPECT_EQ(day.day, 20261218);
  ASSERT_EQ(day.orders.size(), 2u);
  EXPECT_EQ(day.orders[0].order_id, 2);  // first saved first
  EXPECT_EQ(day.orders[0].broker_id, "SHFE.t1.  42");
  EXPECT_EQ(day.orders[0].status, kJournalPartFilled);
  EXPECT_EQ(day.orders[0].status_text, "部分成交还在队列中");
  EXPECT_EQ(day.orders[0].filled_qty, 1);
  EXPECT_DOUBLE_EQ(day.orders[0].fill_price, 3001);
  EXPECT_EQ(day.orders[0].detail, "x");
  EXPECT_EQ(day.orders[1].own_ref, "1.7.11");
  EXPECT_FALSE(day.orders[1].Final());
  EXPECT_EQ(day.last_order_ids.at(3), 2);
  EXPECT_EQ(day.trade_keys, std::vector<std::string>{"SHFE.20261218.1"});
}

TEST(OrderJournalTest, DaysAreKeptApartUntilOnlyOneIsKept) {
  zov::testing::TempDir dir("gw_journal");
  auto journal = OrderJournal::Open(dir.File("j.db"));
  ASSERT_TRUE(journal);
  // Both days use strategy 1 and order id 1, so only the day keeps "a" and "b" from overwriting
  // each other.
  journal->SaveOrder(20261217, Order(1, 1, "a"));
  journal->SaveTradeKey(20261217, "SHFE.20261217.1");
  journal->SaveOrder(20261218, Order(1, 1, "b"));
  EXPECT_EQ(journal->LatestDay(), 20261218);
  EXPECT_EQ(journal->Load(20261217).orders.at(0).own_ref, "a");
  EXPECT_EQ(journal->Load(20261218).orders.at(0).own_ref, "b");
  EXPECT_TRUE(journal->Load(20261218).trade_keys.empty());
  ASSERT_TRUE(journal->KeepOnly(20261218));
  EXPECT_TRUE(journal->Load(20261217).orders.empty());
  EXPECT_TRUE(journal->Load(20261217).trade_keys.empty());
  EXPECT_EQ(journal->Load(20261218).orders.size(), 1u);
}

// SIGKILL cannot be caught, so the child gets no chance to flush or close anything. Whatever the
// parent then finds had already left the process when SaveOrder returned.
TEST(OrderJournalTest, AWriteThatReturnedSurvivesAKilledProcess) {
  zov::testing::TempDir dir("gw_journal");
  const std::string path = dir.File("j.db");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto journal = OrderJournal::Open(path);
    const bool ok = journal && journal->SaveOrder(7, Order(5, 9, "ref"));
    if (ok) kill(getpid(), SIGKILL);  // no destructor, no close
    // Reached only when the open or the save failed. A normal exit makes WIFSIGNALED false, so the
    // parent's assertion reports it, and _exit keeps the child from running the test program's own
    // exit handlers.
    _exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  auto journal = OrderJournal::Open(path);
  ASSERT_TRUE(journal);
  ASSERT_EQ(journal->Load(7).orders.size(), 1u);
  EXPECT_EQ(journal->Load(7).orders[0].own_ref, "ref");
}

TEST(OrderJournalTest, AFillAndItsTradeKeyAreKeptBothOrNeither) {
  zov::testing::TempDir dir("gw_journal");
  auto journal = OrderJournal::Open(dir.File("j.db"));
  ASSERT_TRUE(journal);
  // The order must exist beforehand: the trigger below fires on UPDATE, so the fill has to meet a
  // row it can change.
  ASSERT_TRUE(journal->SaveOrder(20261218, Order(3, 1, "1.7.11")));
  {
    // The order's half of the write fails (as a kill or a full disk would cut it).
    soci::session other(soci::sqlite3, "db=" + dir.File("j.db"));
    // Only a filled quantity of 99 is refused, which lets the same fill succeed later with 1. The
    // block closes this second connection before the journal writes again.
    other << "CREATE TRIGGER refuse BEFORE UPDATE ON gw_journal_orders WHEN NEW.filled_qty = 99 "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END";
  }
  auto filled = Order(3, 1, "1.7.11");
  filled.status = kJournalPartFilled;
  filled.filled_qty = 99;
  zov::testing::LogCapture log;
  EXPECT_FALSE(journal->SaveFill(20261218, filled, "SHFE.20261218.5"));
  JournalDay day = journal->Load(20261218);
  EXPECT_TRUE(day.trade_keys.empty()) << "the key without its fill";
  EXPECT_EQ(day.orders.at(0).filled_qty, 0);

  // The same key is used again on purpose: the failed attempt must leave behind neither the key
  // nor a half-open transaction that would block this one.
  filled.filled_qty = 1;
  ASSERT_TRUE(journal->SaveFill(20261218, filled, "SHFE.20261218.5"));
  day = journal->Load(20261218);
  EXPECT_EQ(day.trade_keys, std::vector<std::string>{"SHFE.20261218.5"});
  EXPECT_EQ(day.orders.at(0).filled_qty, 1);
  EXPECT_EQ(day.orders.at(0).status, kJournalPartFilled);
}

TEST(OrderJournalTest, OnAnotherOwnersConnectionAClosedDatabaseFailsTheWrite) {
  zov::testing::TempDir dir("gw_journal");
  std::mutex mutex;
  std::unique_ptr<soci::session> db;
  // The callback captures db by reference, so the journal sees whichever session is there at the
  // time of a call. A null one makes the save return false and log that the database is not open.
  auto journal = OrderJournal::OnConnection([&] { return db.get(); }, mutex);
  zov::testing::LogCapture log;
  EXPECT_FALSE(journal->SaveOrder(1, Order(1, 1, "x")));
  EXPECT_TRUE(log.Contains("订单日志写入失败: 数据库未打开"));
  db = std::make_unique<soci::session>(soci::sqlite3, "db=" + dir.File("settings.db"));
  EXPECT_TRUE(journal->SaveOrder(1, Order(1, 1, "x")));
  // A reopened database gets the tables again.
  db = std::make_unique<soci::session>(soci::sqlite3, "db=" + dir.File("other.db"));
  // Nothing tells the journal that the session was swapped, and other.db starts without tables, so
  // the save succeeds only if they are created again on the new connection.
  EXPECT_TRUE(journal->SaveOrder(2, Order(1, 1, "y")));
  EXPECT_EQ(journal->LatestDay(), 2);
}

TEST(OrderJournalTest, AFileThatCannotBeOpenedSaysWhy) {
  std::string error;
  // SQLite can create a missing file but not a missing folder, so this open is bound to fail.
  EXPECT_EQ(OrderJournal::Open("/nonexistent-folder/j.db", &error), nullptr);
  EXPECT_FALSE(error.empty());
}

// A journal with a day in it, then damaged the way an operator or a disk does it.
std::string DamagedJournal(zov::testing::TempDir& dir, const std::string& how) {
  // The name is the one OpenJournalBeside forms from the same gateway name and the number 7, so
  // the test reaches one file by both routes.
  const std::string path = dir.File(how + "-journal-7.db");
  {
    auto journal = OrderJournal::Open(path);
    // Two hundred orders spread the file over several pages, so cutting it in half loses real
    // content. The journal closes with the block, before the size is taken.
    for (int i = 1; i <= 200; ++i) journal->SaveOrder(20261218, Order(3, i, "1.7." + std::to_string(i)));
  }
  const auto size = std::filesystem::file_size(path);
  if (how == "overwritten") {
    // Opening for both reading and writing keeps the rest of the file; out alone would empty it
    // first. The 100 bytes replaced are exactly SQLite's file header.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.write(std::string(100, 'x').data(), 100);
  } else {
    std::filesystem::resize_file(path, size / 2);
  }
  return path;
}

TEST(OrderJournalTest, ADamagedFileIsRefusedAtOpenWithAShortReason) {
  for (const char* how : {"overwritten", "truncated"}) {
    SCOPED_TRACE(how);
    zov::testing::TempDir dir("gw_journal");
    const std::string path = DamagedJournal(dir, how);
    std::string error;
    EXPECT_EQ(OrderJournal::Open(path, &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_LT(error.size(), 200u) << error;
    // A refused file must not be replaced by a new one, so there is no journal and created stays
    // false.
    const auto opening = OpenJournalBeside(dir.File("x.yml"), how, 7);
    EXPECT_EQ(opening.journal, nullptr);
    EXPECT_FALSE(opening.created);
    const std::string line = JournalUnusableLine(opening);
    EXPECT_NE(line.find(kJournalRefusalText), std::string::npos) << line;
    EXPECT_NE(line.find("移到别处"), std::string::npos) << line;
  }
}

TEST(OrderJournalTest, AJournalIsTheOwnersAloneAndSaysWhenItIsNew) {
  zov::testing::TempDir dir("gw_journal");
  const auto first = OpenJournalBeside(dir.File("x.yml"), "mt5", 7);
  ASSERT_TRUE(first.journal);
  EXPECT_TRUE(first.created);
  EXPECT_NE(JournalCreatedLine(first).find("重建"), std::string::npos);
  ASSERT_TRUE(first.journal->SaveOrder(1, Order(1, 1, "1")));
  struct stat info {};
  ASSERT_EQ(::stat(first.path.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also carries, leaving the permissions to
  // compare.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(OpenJournalBeside(dir.File("x.yml"), "mt5", 7).created);

  // A journal cut to nothing is not a journal that never was: its line says what was lost.
  std::filesystem::path cut_path;
  {
    // The block closes this journal before its file is cut, and the path is copied out because cut
    // ends with it.
    const auto cut = OpenJournalBeside(dir.File("x.yml"), "sp", 8);
    ASSERT_TRUE(cut.journal);
    EXPECT_FALSE(cut.emptied);
    cut_path = cut.path;
  }
  ASSERT_EQ(::truncate(cut_path.c_str(), 0), 0);
  const auto emptied = OpenJournalBeside(dir.File("x.yml"), "sp", 8);
  ASSERT_TRUE(emptied.journal);
  // A file of zero length still yields a working journal, reported as created and emptied at once,
  // while a file that never existed is created only.
  EXPECT_TRUE(emptied.created);
  EXPECT_TRUE(emptied.emptied);
  EXPECT_NE(JournalCreatedLine(emptied).find("文件为空"), std::string::npos) << JournalCreatedLine(emptied);
}

TEST(OrderJournalTest, AFailedWriteLogsOneShortLineOnce) {
  zov::testing::TempDir dir("gw_journal");
  std::mutex mutex;
  // A table of the journal's name the journal cannot write: every save fails the same way.
  auto db = std::make_unique<soci::session>(soci::sqlite3, "db=" + dir.File("settings.db"));
  *db << "CREATE TABLE gw_journal_orders (day INTEGER)";
  auto journal = OrderJournal::OnConnection([&] { return db.get(); }, mutex);
  zov::testing::LogCapture log;
  // The 3000-character reference would stand out if the database's error text, with its statement
  // or values, were copied into the log.
  EXPECT_FALSE(journal->SaveOrder(1, Order(1, 1, std::string(3000, 'r'))));
  EXPECT_FALSE(journal->SaveOrder(1, Order(1, 2, std::string(3000, 'r'))));
  const std::string text = log.text();
  // Two saves fail for the same reason but only the first is logged, so a lasting fault does not
  // flood the log.
  EXPECT_EQ(log.Count("[error] 订单日志写入失败"), 1u) << text;
  EXPECT_EQ(text.find("INSERT"), std::string::npos) << text;
  EXPECT_EQ(text.find("rrrr"), std::string::npos) << text;
}

TEST(OrderJournalTest, ExternalIdsOutliveTheJournalAndNeverRepeat) {
  zov::testing::TempDir dir("gw_journal");
  const auto path = IdReservePathBeside(dir.File("x.yml"), "mt5", 7);
  std::set<int32_t> given;
  int32_t next = 0;
  {
    auto reserve = ExternalIdReserve::Open(path);
    ASSERT_TRUE(reserve);
    next = reserve->Next();
    EXPECT_EQ(next, 1);
    // Reserves 1 to 70 and leaves next at 71. After reopening, Next may skip ahead but must not
    // fall below 71, or an id already given out would be used again.
    for (int i = 0; i < 70; ++i, ++next) {
      ASSERT_TRUE(reserve->Reserve(next));
      given.insert(next);
    }
  }  // killed mid-block
  auto again = ExternalIdReserve::Open(path);
  ASSERT_TRUE(again);
  EXPECT_GE(again->Next(), next);
  EXPECT_EQ(given.count(again->Next()), 0u);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The temporary stream truncates the file and closes at the end of the statement. Open must then
  // fail, because starting over from 1 would repeat ids.
  std::ofstream(path) << "garbage";
  std::string error;
  EXPECT_EQ(ExternalIdReserve::Open(path, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

// A restart inside one session must journal under the day it began in: the SP and
// router gateways drop an earlier day's ended orders and trade keys, so a day that turns
// mid-session (midnight in the night session, or the machine's own midnight on a machine
// not at UTC+8) re-books fills the broker reports again.
TEST(JournalDayTest, TheTradingDayIsTheExchangesNightSessionsIncluded) {
  struct Row {
    const char* name;
    const char* when;  // exchange clock
    // The expected day as a yyyymmdd number. Monday 16:30 still belongs to Monday, 17:15 already
    // to Tuesday, and Friday 21:00 skips the weekend: 2026-12-18 gives 20261221.
    int day;
  } rows[] = {
      {"Monday morning", "2026-12-14 09:15:00", 20261214},
      {"Monday afternoon close", "2026-12-14 16:30:00", 20261214},
      {"after-hours session opens", "2026-12-14 17:15:00", 20261215},
      {"night session", "2026-12-14 21:00:00", 20261215},
      {"night session past midnight", "2026-12-15 02:29:00", 20261215},
      {"Tuesday morning", "2026-12-15 09:00:00", 20261215},
      {"Friday night session", "2026-12-18 21:00:00", 20261221},
      {"Friday's night session on Saturday", "2026-12-19 01:00:00", 20261221},
      {"Sunday", "2026-12-20 12:00:00", 20261221},
      {"Monday after the weekend", "2026-12-21 09:00:00", 20261221},
  };
  // The whole table runs again under each machine time zone, since the result must depend on the
  // exchange clock alone.
  for (const char* zone : zov::testing::kZonesToCheck) {
    zov::testing::ZonePin pin(zone);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(zone) + ": " + row.name + " " + row.when);
      EXPECT_EQ(JournalTradingDay(zov::ParseExchangeDateTime(row.when)), row.day);
    }
  }
}

}  // namespace
}  // namespace quorvel::gateway
