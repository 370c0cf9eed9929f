#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace tally::test {

// A ledger of a voucher and its amount, as Tally writes it (negative: a debit).
struct StandinLedger {
  std::string ledger, amount;
  bool operator==(const StandinLedger&) const = default;
};
struct StandinStock {
  std::string item, quantity, rate, amount;
  std::vector<StandinLedger> allocations;
  bool operator==(const StandinStock&) const = default;
};

// A voucher the stand-in keeps: what decides whether it is the same as
// another, from what it was sent, its amounts as Tally keeps them (to the
// paisa, two decimals).
struct StandinVoucher {
  StandinVoucher() = default;
  StandinVoucher(std::string type_name, std::string voucher_number, std::string day)
      : type(std::move(type_name)), number(std::move(voucher_number)), date(std::move(day)) {}
  std::string type, number, date;  // date as yyyymmdd
  std::string party, narration;
  std::vector<StandinLedger> ledgers;
  std::vector<StandinStock> stock;
  bool operator==(const StandinVoucher&) const = default;
};

// A company loaded in the stand-in: its masters by the element an import
// file gives them ("LEDGER", "STOCKITEM", ...), and its vouchers. Every
// company has Tally's own ledgers Cash and Profit & Loss A/c besides.
struct StandinCompany {
  std::string name;
  std::map<std::string, std::vector<std::string>> masters;
  std::vector<StandinVoucher> vouchers;
};

// A Tally server on loopback that keeps books: it has companies loaded,
// answers the export of a collection (companies; a company's groups,
// ledgers, stock groups, stock items, units, voucher types; its vouchers of
// a date range) and applies an import as Tally does in the cases that
// matter: a master is created, or altered when the company has it; a
// voucher is booked when every ledger and stock item it names exists and
// its entries balance, and rejected otherwise with Tally's words ("Ledger
// 'X' does not exist!", "Voucher totals do not match! ..."). A voucher sent
// twice is booked twice, as Tally does; one with ACTION="Alter" replaces
// the company's voucher of its type, number and date, and one with
// ACTION="Delete" deletes it, named by those or by the attributes DATE,
// TAGNAME="Voucher Number" and TAGVALUE. Names of elements and attributes
// are read without regard to case. The request names its company in
// SVCURRENTCOMPANY; without one it goes to the first company loaded.
class TallyStandin {
 public:
  explicit TallyStandin(std::vector<StandinCompany> companies = {});
  ~TallyStandin();
  TallyStandin(const TallyStandin&) = delete;
  TallyStandin& operator=(const TallyStandin&) = delete;

  std::string url() const;

  // What an import request meets after the stand-in has saved what it
  // took: it holds the answer back (until the stand-in ends), it sends half
  // the answer and closes the connection, it closes the connection before a
  // byte of the answer (as a server does with a connection it has kept too
  // long: a client that reused it cannot tell that from one closed before
  // the request came), it answers HTTP 500 with an empty body, it answers
  // at more length (5 MB) than a client reads of an import's answer, or its
  // answer is whole as HTTP goes but its XML stops half-way.
  enum class Fault { kStall, kCloseMidReply, kCloseBeforeReply, kHttp500, kHugeReply, kCutAnswer };
  // The nth import request from now on (1: the next) meets the fault.
  void FaultAtImport(Fault fault, std::size_t nth = 1);

  // What the list of a type ("Voucher", "Ledger", "Company") is from now
  // on: cut short after its second object, before its </ENVELOPE>; cut in
  // the middle of its third object; its second object broken (the quote
  // that ends its NAME left out); or its first object's contents nested a
  // million elements deep.
  enum class ListFault { kCutShort, kCutMidObject, kBrokenObject, kNestedDeep };
  void FaultInList(const std::string& type, ListFault fault);

  StandinCompany Company(const std::string& name) const;
  // Changes what a company has, as a person working in Tally would: a
  // voucher altered in place, deleted, or entered by hand.
  void EditCompany(const std::string& name, const std::function<void(StandinCompany&)>& edit);
  std::vector<std::string> Bodies() const;  // every request, in order
  std::size_t Imports() const;              // import requests so far
  std::vector<std::string> BookedIn() const;  // the company each import request went to, in order
  std::size_t Connections() const;          // connections the requests came on

 private:
  void Handle(const httplib::Request& req, httplib::Response& res);
  std::string Export(const std::string& body);
  std::string Import(const std::string& body);

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::vector<StandinCompany> companies_;
  // The masters of each company by element, as Tally compares names.
  std::vector<std::map<std::string, std::set<std::string>>> keys_;
  std::vector<std::string> bodies_;
  std::size_t imports_ = 0;
  std::vector<std::string> booked_in_;
  std::set<std::pair<std::string, int>> peers_;
  std::map<std::size_t, Fault> faults_;  // by the number of the import request
  std::map<std::string, ListFault> list_faults_;  // by type
};

// The demo database's Master.xml and Transaction.xml (April 2026), written
// into the folder by the program, as scripts/demo.sh writes them.
void WriteDemoFiles(const std::filesystem::path& dir);

}  // namespace tally::test
