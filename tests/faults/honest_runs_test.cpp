// A run says what happened, and its exit status says the same: a database
// that lacks a table or a column fails the run and keeps the previous file;
// a file written with something that Tally will refuse or that lost data
// exits 3 with every such thing listed; only a clean run exits 0.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "faults/fault_support.h"
#include "servers/engines.h"

namespace tally {
namespace {

using test::Engine;
using test::EngineDatabase;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kPrevious = "the previous file\r\n";

std::vector<std::string> RunArgs(const std::string& command, const std::string& connect,
                                 const std::filesystem::path& out) {
  std::vector<std::string> args = {command};
  if (command == "daybook") args.insert(args.end(), {"--from", "01/04/26", "--to", "30/04/26"});
  args.insert(args.end(), {"--connect", connect, "--out", out.string()});
  return args;
}

std::string FileOf(const std::string& command) {
  return command == "masters" ? "Master.xml" : "Transaction.xml";
}

class HonestRuns : public ::testing::TestWithParam<Engine> {};

// A table or a column that is not there: the whole run fails with the
// section and the driver's words, the previous file stays byte for byte,
// and no temporary file is left.
TEST_P(HonestRuns, AQueryThatCannotRunOrAMissingColumnFailsTheRun) {
  const struct {
    std::string command;
    std::string change;
    std::string says;   // after "Did not write FILE: "
    std::string names;  // in the driver's words
  } cases[] = {
      {"masters", "drop table itemtype", "stock groups: the query could not be run: [", "itemtype"},
      {"masters", "alter table customerdetail drop column hphone", "ledgers: no column hphone", ""},
      {"masters", "alter table unit drop column uname", "units: the query could not be run: [",
       "uname"},
      // Counted, then read ahead of their writing: the count runs, the query does not.
      {"masters", "alter table customerdetail drop column cname", "ledgers: the query could not be run: [",
       "cname"},
      {"masters", "alter table partlist drop column partname", "stock items: the query could not be run: [",
       "partname"},
      {"daybook", "drop table purchasemaster", "Purchase: the bill query could not be run: [",
       "purchasemaster"},
      {"daybook", "drop table voucher_c",
       "Receipt: the ledger query could not be run, so 2 vouchers would have no ledger entries",
       "voucher_c"},
      {"daybook", "alter table billingmaster drop column remarks", "Sales: no column remarks", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    EngineDatabase db(GetParam(), {test::DemoRows()});
    db.Exec(c.change + ";");
    test::TempDir out;
    const std::string name = FileOf(c.command);
    test::WriteFile(out / name, kPrevious);
    const auto r = test::RunProgram(RunArgs(c.command, db.connect_text(), out.path()));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // Standard output is what says so, the driver's words (which differ by
    // engine, on one line or more) at its end: no counts, no check.
    const std::string said = "Did not write " + (out / name).string() + ": " + c.says;
    EXPECT_EQ(r.out.substr(0, said.size()), said) << r.out;
    EXPECT_TRUE(r.out.ends_with("\n")) << r.out;
    if (c.names.empty()) {
      EXPECT_EQ(r.out, said + "\n");
    } else {
      EXPECT_THAT(r.out.substr(said.size()), HasSubstr(c.names));
    }
    EXPECT_THAT(r.out, Not(HasSubstr("No problems")));
    EXPECT_THAT(r.out, Not(HasSubstr("Check of")));
    EXPECT_TRUE(test::ReadFile(out / name) == kPrevious);
    EXPECT_EQ(test::FilesIn(out.path()), std::set<std::string>{name});
  }
}

// The exit status of runs that write their file: 0 only when neither the
// run nor the check of its file found anything; a folder that is not there
// is made.
TEST_P(HonestRuns, TheExitStatusSaysWhetherAnythingWasFound) {
  const struct {
    std::string command;
    std::string change;  // to the demo database
    int status;
    std::string says;
  } cases[] = {
      {"masters", "", 0, "No problems.\nCheck of Master.xml: no problems."},
      {"daybook", "", 0, "No problems.\nCheck of Transaction.xml: no problems."},
      // The run itself finds nothing; the check of the file finds the two
      // ledgers Tally takes as one.
      {"masters", "update customerdetail set cname = 'SHREE GANESH HARDWARE' where ccode = 2", 3,
       "No problems.\nCheck of Master.xml: 1 problem:"},
      // The run finds a customer without a name.
      {"masters", "update customerdetail set cname = null where ccode = 2", 3,
       "ledgers: a customer was left out: its cname is empty (Null)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.change);
    EngineDatabase db(GetParam(), {test::DemoRows()});
    if (!c.change.empty()) db.Exec(c.change + ";");
    test::TempDir out;
    const auto folder = out / "not" / "there";
    const auto r = test::RunProgram(RunArgs(c.command, db.connect_text(), folder));
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr(c.says));
    EXPECT_TRUE(std::filesystem::exists(folder / FileOf(c.command)));
  }
}

// What the file cannot say, the run does, and exits 3: a bill whose party
// is not found, a number column that holds a text, a code that finds no row
// and so leaves a group or a line out, the rows that no kind takes, a text
// whose bytes are not UTF-8. The file is written as it always
// was, but for those bytes, which it now keeps.
TEST_P(HonestRuns, WhatTheFileLosesIsNamed) {
  const struct {
    std::string command;
    std::string change;
    std::vector<std::string> problems;  // among the run's
    bool sqlite_only;  // the servers refuse a text in a number column and bytes that are not UTF-8
  } cases[] = {
      {"daybook", "update billingmaster set ccode = 999 where billid = 3",
       {"Sales: bill INV/003 has no party: customerdetail has no row of ccode 999 and addcode 1; "
        "its voucher has no date, number or party"},
       false},
      {"daybook", "update voucher_p set vtype = null where trancode = 3; "
                  "update voucher_p set vtype = 'Contra' where trancode = 4",
       {"2 vouchers of the range in voucher_p were written by no kind: its vtype is Null or not "
        "Receipt, Payment or Journal"},
       false},
      {"daybook", "update billsundry set status = 'X' where id = 12",
       {"1 sundry of the range's bills in billsundry was written on no bill: its status is Null "
        "or neither S (sales) nor P (purchase)"},
       false},
      {"daybook", "update billingdetail set amt = 'abc' where id = 11",
       {"Sales: billingdetail.amt of bill INV/001, partcode 11 is not a number: \"abc\""}, true},
      {"daybook", "update voucher_c set dr = 'ten' where id = 1",
       {"Receipt: voucher_c.dr of voucher R-001, ledger Cash is not a number: \"ten\""}, true},
      {"daybook", "update billsundry set CalcAmt = '1,5' where id = 12",
       {"Sales: billsundry.CalcAmt of bill INV/001, sundry Discount is not a number: \"1,5\""},
       true},
      {"masters", "update partlist set ucode = '1x' where partcode = 1",
       {"stock items: partlist.ucode of partcode 1 is not a number: \"1x\"",
        "stock items: part LED Bulb 9W (partcode 1) has no stock item: no unit of ucode 1x was "
        "found"},
       true},
      // A code that decides what is written and finds no row (a text in a
      // number column finds none either): what it leaves out is named.
      {"masters", "update customertype set parentcode = 'x' where ctcode = 2",
       {"account groups: customertype.parentcode of ctcode 2 is not a number: \"x\"",
        "account groups: customer type Mumbai Dealers (ctcode 2) has no account group: no "
        "customer type of parentcode x was found"},
       true},
      {"masters", "update customertype set parentcode = 99 where ctcode = -3",
       {"account groups: customer type Retail Customers (ctcode -3) has no account group: no "
        "customer type of parentcode 99 was found"},
       false},
      {"daybook", "update sundrymaster set percentage = 'x' where sm_code = 1",
       {"Sales: sundrymaster.percentage of sm_code 1 (CGST) is neither a number nor Yes or No: "
        "\"x\"; its 7 lines were written without its rate (BASICRATEOFINVOICETAX)",
        "Purchase: sundrymaster.percentage of sm_code 1 (CGST) is neither a number nor Yes or No: "
        "\"x\"; its 1 line was written without its rate (BASICRATEOFINVOICETAX)"},
       true},
      {"daybook", "update voucher_c set ccode = 'x' where id = 1",
       {"Receipt: voucher_c.ccode of voucher R-001, id 1 is not a number: \"x\"",
        "Receipt: voucher R-001 lacks its ledger line voucher_c id 1: customer has no row of "
        "ccode x"},
       true},
      {"daybook", "update billsundry set sm_code = 'x' where id = 12",
       {"Sales: billsundry.sm_code of bill INV/001, id 12 is not a number: \"x\"",
        "Sales: bill INV/001 lacks its sundry billsundry id 12: sundrymaster has no row of "
        "sm_code x"},
       true},
      {"daybook", "update billingdetail set partcode = 'x' where id = 11",
       {"Sales: billingdetail.partcode of bill INV/001, id 11 is not a number: \"x\"",
        "Sales: bill INV/001 lacks its line billingdetail id 11: partlist has no row of "
        "partcode x"},
       true},
      {"daybook", "update partlist set ucode = 999 where partcode = 11; "
                  "update billsundry set sm_code = 99 where id = 12; "
                  "update voucher_c set ccode = 999 where id = 1",
       {"Sales: bill INV/001 lacks its line billingdetail id 11: unit has no row of unit_code "
        "999, the ucode of part Ball Valve \xC2\xBD inch (partcode 11)",
        "Sales: bill INV/001 lacks its sundry billsundry id 12: sundrymaster has no row of "
        "sm_code 99",
        "Purchase: bill PB/005 lacks its line purchasedetail id 20: unit has no row of unit_code "
        "999, the ucode of part Ball Valve \xC2\xBD inch (partcode 11)",
        "Receipt: voucher R-001 lacks its ledger line voucher_c id 1: customer has no row of "
        "ccode 999"},
       false},
      // A character that XML cannot hold is left out of the file, and the
      // text named.
      {"masters", "update customertype set custtype = custtype || char(65535) where ctcode = -2",
       {"customertype.custtype of ctcode -2 holds a character that XML cannot carry (U+FFFF); "
        "the file has the text without it"},
       true},
      {"daybook", "update billingmaster set remarks = 'Order' || char(12) || char(1) where billid = 1",
       {"billingmaster.remarks of billid 1 holds characters that XML cannot carry (U+000C, "
        "U+0001); the file has the text without them"},
       true},
      // The SQLite driver drops the bytes that are not UTF-8 from the text
      // it gives; the run reads them and names the row.
      {"daybook", "update customerdetail set cname = cname || cast(x'80' as text) where ccode = 1",
       {"customerdetail.cname of ccode 1, addcode 1 is not UTF-8: its bytes 53 68 72 65 65 20 47 "
        "61 6E 65 73 68 20 48 61 72 64 77 61 72 65 80 were read as \"Shree Ganesh Hardware\xE2\x82\xAC\""},
       true},
      {"masters", "update customertype set custtype = custtype || cast(x'ff' as text) where ctcode = -2",
       {"customertype.custtype of ctcode -2 is not UTF-8: its bytes 53 75 6E 64 72 79 20 43 72 65 "
        "64 69 74 6F 72 73 FF were read as \"Sundry Creditors\xC3\xBF\""},
       true},
  };
  for (const auto& c : cases) {
    if (c.sqlite_only && GetParam() != Engine::kSqlite) continue;
    SCOPED_TRACE(c.change);
    EngineDatabase db(GetParam(), {test::DemoRows()});
    db.Exec(c.change + ";");
    test::TempDir out;
    const auto r = test::RunProgram(RunArgs(c.command, db.connect_text(), out.path()));
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    for (const auto& p : c.problems) EXPECT_THAT(r.out, HasSubstr("\n  - " + p + "\n"));
    EXPECT_THAT(r.out, Not(HasSubstr("No problems.")));
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, HonestRuns, ::testing::ValuesIn(test::AllEngines()),
                         test::EngineNamer());

}  // namespace
}  // namespace tally
