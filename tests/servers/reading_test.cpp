// The two ways of reading the rows that belong to each voucher (a few
// queries for all the vouchers of a kind, or a few for each voucher) give
// the same file, byte for byte, on every engine: on a generated database of
// a few thousand bills and vouchers with Nulls in every column that may hold
// one, bills without lines or sundries, parties, items and ledgers that do
// not exist, rows that belong to no bill, many bills on one date, and keys
// that do not follow the dates; and on the same rows in tables as users have
// them: keys of other names, more columns, no primary keys, lines whose
// order column ties or is Null within a bill, parts without any key,
// indexes that find a record's rows in another order, rows entered out of
// key order.

#include <regex>
#include <stdexcept>
#include <tuple>

#include <gtest/gtest.h>

#include "exports/daybook/daybook_run.h"
#include "servers/engines.h"

namespace tally {
namespace {

using test::Engine;
using test::EngineDatabase;
using test::SchemaEdit;

// n(i) counts from 0 to count - 1. Keys are spread over the dates by a
// multiplier prime to the count, so that key order and date order differ.
std::string Numbers(int count) {
  return "with recursive n(i) as (select 0 union all select i + 1 from n where i < " +
         std::to_string(count - 1) + ") ";
}

std::string Nullable(const std::string& value, const std::string& when) {
  return "case when " + when + " then null else " + value + " end";
}

// part_ids: whether billsundry and voucher_c have their id column.
std::string GeneratedDatabase(bool part_ids) {
  std::string sql;
  // 200 parties with one address each; bills name up to 240 (and address 2).
  sql += Numbers(200) +
         "insert into customerdetail select i + 1, 1, " + Nullable("'Party ' || i", "i % 31 = 0") +
         ", " + Nullable("'Street ' || i", "i % 5 = 0") + ", " + Nullable("'Place'", "i % 7 = 0") +
         ", " + Nullable("'City ' || (i % 9)", "i % 11 = 0") + ", " +
         Nullable("'State'", "i % 13 = 0") + ", " + Nullable("'5600' || (i % 10)", "i % 3 = 0") +
         ", " + Nullable("'29ABCDE1234F1Z5'", "i % 2 = 0") + ", null, 'Sundry Debtors' from n;";
  sql += Numbers(120) + "insert into customer select i + 1, " +
         Nullable("'Ledger ' || i", "i % 17 = 0") + " from n;";
  sql += "insert into unit values (1, 'Nos'), (2, null), (3, '-'), (4, 'Kgs');";
  sql += Numbers(300) + "insert into partlist select i + 1, " +
         Nullable("'Item ' || i", "i % 19 = 0") + ", " + Nullable("1 + i % 5", "i % 23 = 0") +
         ", 1 from n;";
  sql += "insert into sundrymaster values (1, 'CGST', 1, 1), (2, null, 0, 2), "
         "(3, 'Rounded Off(-)', null, null), (4, 'Freight', 0, 1);";
  // Bills: billid a permutation of 1..p, dates over April 2026 with many
  // bills on each, some without a date (outside every range).
  const auto bills = [&](const std::string& table, int count, int prime) {
    sql += Numbers(count) + "insert into " + table + " select (i * 1103) % " +
           std::to_string(prime) + " + 1, " + Nullable("'B' || i", "i % 17 = 0") + ", " +
           Nullable("printf('2026-04-%02d 00:00:00', 1 + (i * 13) % 28)", "i % 97 = 0") + ", " +
           Nullable("1 + i % 240", "i % 23 = 0") + ", " + Nullable("1 + (i % 41 = 0)", "i % 29 = 0") +
           ", " + Nullable("'Remark ' || i", "i % 3 = 0") + ", " +
           Nullable("(i % 500) * 10.25", "i % 37 = 0") + " from n;";
  };
  bills("billingmaster", 3000, 3001);
  bills("purchasemaster", 1000, 1009);
  // Lines and sundries: i % 6 lines and i % 4 sundries for the bill of key
  // i + 1 (none for some), items and sundries that do not exist, Nulls, and
  // rows of bills that are not there.
  const auto lines = [&](const std::string& table, int count) {
    sql += Numbers(count) + "insert into " + table +
           " select 10 * i + k, " + Nullable("i + 1", "i % 211 = 0 and k = 0") +
           ", 1 + (i * 7 + k) % 320, " + Nullable("1 + k * 2.5", "k = 3") + ", " +
           Nullable("(i + k) * 1.5", "i % 43 = 0") + ", " + Nullable("k + 1", "i % 47 = 0") +
           " from n, (select 0 as k union all select 1 union all select 2 union all select 3 "
           "union all select 4) where k < i % 6;";
  };
  lines("billingdetail", 3010);
  lines("purchasedetail", 1015);
  sql += Numbers(3010) + "insert into billsundry " +
         (part_ids ? "select 4 * i + k, " : "(billid, sm_code, status, CalcAmt, amt) select ") +
         "i + 1, 1 + (i + k) % 5, "
         "case when i < 1009 and k % 2 = 1 then 'P' else 'S' end, " +
         Nullable("(i % 100) + k * 0.5", "i % 53 = 0") + ", " + Nullable("9", "k = 1") +
         " from n, (select 0 as k union all select 1 union all select 2) where k < i % 4;";
  // Accounting vouchers: keys a permutation, two to four ledger lines each.
  sql += Numbers(1500) + "insert into voucher_p select (i * 389) % 1511 + 1, " +
         Nullable("printf('2026-04-%02d 00:00:00', 1 + (i * 7) % 28)", "i % 101 = 0") + ", " +
         Nullable("'Narration ' || i", "i % 4 = 0") + ", " + Nullable("'V' || i", "i % 9 = 0") +
         ", case i % 3 when 0 then 'Receipt' when 1 then 'Payment' else 'Journal' end from n;";
  sql += Numbers(1520) + "insert into voucher_c " +
         (part_ids ? "select 5 * i + k, " : "(trancode, ccode, dr, cr) select ") + "i + 1, " + Nullable("1 + (i + k) % 130", "i % 59 = 0") +
         ", " + Nullable("case when k = 0 then 100 + i else 0 end", "i % 61 = 0") + ", " +
         Nullable("case when k = 0 then 0 else 50 end", "i % 67 = 0") +
         " from n, (select 0 as k union all select 1 union all select 2 union all select 3) "
         "where k < 2 + i % 3;";
  return sql;
}

// The schema's text with every match of a pattern replaced; a pattern that
// matches nothing is a mistake in the variant.
std::string Edited(std::string schema, const std::string& pattern, const std::string& with) {
  const std::regex re(pattern);
  if (!std::regex_search(schema, re)) throw std::logic_error("the schema has no " + pattern);
  return std::regex_replace(schema, re, with);
}

// Puts the rows of a table in again in another order, so that the order in
// which they are stored is neither their key's nor the order they were made in.
std::string Reordered(const std::string& table) {
  return "create temp table moved as select * from " + table + "; delete from " + table +
         "; insert into " + table + " select * from moved order by (rowid * 7919) % 10007;" +
         " drop table moved;";
}

std::string WithoutPrimaryKeys(std::string schema) {
  schema = Edited(schema, ",\\s*primary key \\(ccode, addcode\\)", "");
  return Edited(schema, " primary key", "");
}

// More columns than the program reads, in tables it reads with * too; added
// once the rows are in (the fixture's rows are made by position).
constexpr const char* kMoreColumns[] = {"billsundry", "voucher_c", "billingmaster",
                                        "customerdetail"};
std::string MoreColumns() {
  std::string sql;
  for (const char* t : kMoreColumns)
    sql += std::string("alter table ") + t + " add column entered_by text; update " + t +
           " set entered_by = 'clerk ' || (rowid % 3);";
  return sql;
}

struct Variant {
  const char* name;
  SchemaEdit edit;
  std::string after;  // run on the SQLite fixture once its rows are in
  bool part_ids = true;
  SchemaEdit server_edit = nullptr;  // the servers' schema, for what `after` adds
  // The last day of the range read: without any key, every query of a
  // record reads whole tables, which takes MariaDB minutes for the month.
  const char* to = "30/04/26";
};

const Variant kVariants[] = {
    {"ours", nullptr, ""},
    {"other_key_names",
     [](std::string s) {
       // The lines' id is what their query orders by: it keeps its name.
       for (const char* t : {"billsundry", "voucher_c"})
         s = Edited(s, std::string("(create table ") + t + " \\(\\s*)id ",
                    std::string("$1") + t[0] + t[1] + "_key ");
       return s;
     },
     MoreColumns(), true,
     [](std::string s) {
       for (const char* t : kMoreColumns)
         s = Edited(s, std::string("(create table ") + t + " \\([^;]*)\\);",
                    "$1, entered_by text);");
       return s;
     }},
    {"no_primary_keys", WithoutPrimaryKeys,
     Reordered("billingdetail") + Reordered("purchasedetail") + Reordered("billsundry") +
         Reordered("voucher_c") + Reordered("customerdetail") + Reordered("billingmaster"),
     true, nullptr, "01/04/26"},
    {"line_order_ties",
     [](std::string s) {
       for (const char* t : {"billingdetail", "purchasedetail"})
         s = Edited(s, std::string("(create table ") + t + " \\(\\s*id integer) primary key",
                    "$1");
       return s;
     },
     // The lines of every second bill share one id; some of them have none.
     "update billingdetail set id = case when id % 10 < 2 and billid % 3 = 0 then null else "
     "id / 10 end where billid % 2 = 0; update purchasedetail set id = null where billid % 2 = 0;" +
         Reordered("billingdetail") + Reordered("purchasedetail")},
    {"parts_without_keys",
     [](std::string s) {
       return Edited(s, "(create table (billsundry|voucher_c) \\()\\s*id integer primary key, ",
                     "$1");
     },
     Reordered("billsundry") + Reordered("voucher_c"), false},
    // Indexes that find a record's rows in the order of another column.
    {"indexes_of_more_columns",
     [](std::string s) {
       return s + "\ncreate index billsundry_bill on billsundry (billid, CalcAmt);"
                  "\ncreate index voucher_c_voucher on voucher_c (trancode, dr);";
     },
     Reordered("billsundry") + Reordered("voucher_c")},
};

// Where two files first differ: a few lines of each from there.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const std::size_t line = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
  const auto lines = [&](const std::string& s) {
    std::size_t end = line;
    for (int n = 0; n < 6 && end != std::string::npos; ++n) end = s.find('\n', end + 1);
    return s.substr(line, end == std::string::npos ? std::string::npos : end - line);
  };
  return "each record:\n" + lines(a) + "\nat once:\n" + lines(b);
}

class BothReadings : public ::testing::TestWithParam<std::tuple<Engine, std::size_t>> {};

TEST_P(BothReadings, GiveTheSameFile) {
  const Variant& variant = kVariants[std::get<1>(GetParam())];
  std::vector<std::string> fixture = {GeneratedDatabase(variant.part_ids)};
  if (!variant.after.empty()) fixture.push_back(variant.after);
  EngineDatabase db(std::get<0>(GetParam()), fixture, variant.edit, variant.server_edit);
  // The reference, then the reading of many records at once (on SQLite in
  // windows of keys: the default and small ones, whose edges fall anywhere).
  const struct {
    RecordReading reading;
    std::size_t per_window;
  } readings[] = {{RecordReading::kEachRecord, 2000},
                  {RecordReading::kAllRecords, 2000},
                  {RecordReading::kAllRecords, 7}};
  std::string files[3];
  std::vector<std::string> problems[3];
  for (int r = 0; r < 3; ++r) {
    test::TempDir out;
    Settings settings = test::SettingsFor(db.connect_text(), out.path());
    settings.record_reading = readings[r].reading;
    settings.records_per_window = readings[r].per_window;
    ExportSession session(settings);
    test::RecordingHost host;
    const RunReport report = ExportDayBook(session, test::DayBookOf(session, "01/04/26", variant.to), host);
    ASSERT_TRUE(report.written) << report.failure;
    files[r] = test::ReadFile(out / "Transaction.xml");
    problems[r] = report.problems;
  }
  // Most bills of the range are there, with their parts.
  EXPECT_GT(files[0].size(), std::string_view(variant.to) == "30/04/26" ? std::size_t{4} << 20
                                                                         : std::size_t{100} << 10);
  for (int r = 1; r < 3; ++r) {
    EXPECT_TRUE(files[0] == files[r]) << "the readings give different files, windows of "
                                      << readings[r].per_window << ":\n"
                                      << FirstDifference(files[0], files[r]);
    EXPECT_EQ(problems[0], problems[r]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Engines, BothReadings,
    ::testing::Combine(::testing::ValuesIn(test::AllEngines()),
                       ::testing::Range(std::size_t{0}, std::size(kVariants))),
    [](const ::testing::TestParamInfo<std::tuple<Engine, std::size_t>>& p) {
      return std::string(test::EngineName(std::get<0>(p.param))) + "_" +
             kVariants[std::get<1>(p.param)].name;
    });

}  // namespace
}  // namespace tally
