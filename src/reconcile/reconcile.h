#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "import_check/company_books.h"
#include "import_file/import_file.h"
#include "tally_link/link.h"
#include "tally_link/voucher_details.h"

namespace tally::reconcile {

// A voucher as the reconciliation compares it, from either book.
struct BookVoucher {
  std::string type, number, date;  // date yyyymmdd
  std::string party, narration;
  // What each ledger takes in the voucher (its ledger entries and the
  // allocations of its inventory entries), by TallyNameKey; negative: a debit.
  struct LedgerAmount {
    std::string name;  // as first written
    std::int64_t paise = 0;
  };
  std::map<std::string, LedgerAmount> ledgers;
  struct StockLine {
    std::string item, quantity, rate;
    std::int64_t paise = 0;
  };
  std::vector<StockLine> stock;

  // The sum of the debits of its ledgers.
  std::int64_t Debits() const;
  // "Sales S/001 of 10-04-2026"
  std::string Label() const;
};
BookVoucher BookVoucherOf(const import_file::Voucher& v);
BookVoucher BookVoucherOf(const TallyVoucher& v);

// One field that the two copies of a voucher hold differently.
struct FieldDifference {
  std::string field;  // "party", "narration", "ledger \"CGST\"", "item \"Bolt\" quantity"
  std::string database, tally;
};
struct VoucherDifference {
  std::string voucher;  // its label
  std::vector<FieldDifference> fields;
};

// The vouchers of one month and type, and their debits, in each book.
struct MonthTotal {
  std::string month;  // yyyymm
  std::string type;   // as first written
  std::size_t database_count = 0, tally_count = 0;
  std::int64_t database_paise = 0, tally_paise = 0;
};
// A ledger's debits and credits in each book.
struct LedgerTotal {
  std::string ledger;
  std::int64_t database_debit = 0, database_credit = 0, tally_debit = 0, tally_credit = 0;
  std::int64_t Difference() const {
    return (database_credit - database_debit) - (tally_credit - tally_debit);
  }
};

// A voucher that one book has and the other has not.
struct ListedVoucher {
  std::string voucher;  // its label
  std::string party;
  std::int64_t paise = 0;  // its debits
  // "Sales S/001 of 10-04-2026, Zeta & Sons, Rs 590.50"
  std::string Text() const;
};

struct Reconciliation {
  std::string company;
  DateSpan span;
  std::size_t database_vouchers = 0, tally_vouchers = 0;
  std::int64_t database_paise = 0, tally_paise = 0;  // their debits
  std::vector<ListedVoucher> only_database, only_tally;
  std::vector<VoucherDifference> different;
  std::vector<MonthTotal> months;   // by month, then type
  std::vector<LedgerTotal> ledgers; // by name

  bool Agree() const { return only_database.empty() && only_tally.empty() && different.empty(); }
};

// The comparison of the two books, voucher by voucher: the database's
// vouchers are kept (by type, number and date) and each of Tally's, as it
// comes, matched with one of them. The vouchers of a key that a book holds
// twice are matched in the order they come.
class Reconciler {
 public:
  Reconciler(std::string company, DateSpan span) {
    result_.company = std::move(company);
    result_.span = std::move(span);
  }
  void AddDatabase(BookVoucher v);
  void AddTally(BookVoucher v);
  // After the vouchers of a month from both books: those of the database
  // that Tally lacks are listed, and no longer kept whole.
  void EndMonth();
  Reconciliation Finish();

 private:
  struct Key {
    std::string type, number, date;
    auto operator<=>(const Key&) const = default;
  };
  static Key KeyOf(const BookVoucher& v);
  void Count(const BookVoucher& v, bool database);

  Reconciliation result_;
  // The database's, not yet matched, each in one text (see Pack), so that
  // a book of many vouchers holds little.
  std::multimap<Key, std::string> waiting_;
  struct Left {
    std::string date, type, number;
    ListedVoucher listed;
  };
  std::vector<Left> left_;  // the database's that Tally lacks
  std::map<std::pair<std::string, std::string>, MonthTotal> months_;
  std::map<std::string, LedgerTotal> ledgers_;
};

// What differs between two copies of one voucher, each field once.
std::vector<FieldDifference> Differences(const BookVoucher& database, const BookVoucher& tally);
// The fields that Differences compares, as they are compared, in one
// number: two copies that Differences finds nothing between have the same.
std::uint64_t Fingerprint(const BookVoucher& v);

// The database's book, kept in a file of the run's own a month at a time
// until Tally's vouchers of that month come: what the run holds is a month
// of either book, however many months the range has.
class MonthlyBook {
 public:
  // The file is made (and emptied) here; its owner removes it.
  explicit MonthlyBook(std::filesystem::path file);
  void Add(const BookVoucher& v);
  // Hands the vouchers of the month (yyyymm) to the reconciler's database
  // side. Throws std::runtime_error when the file cannot be read back.
  void Month(const std::string& yyyymm, Reconciler& into);

 private:
  std::filesystem::path path_;
  std::ofstream out_;
  std::uint64_t size_ = 0;
  std::map<std::string, std::vector<std::pair<std::uint64_t, std::uint32_t>>> months_;  // where each voucher is
};

// Reads the company's vouchers of the span, a month at a time, with the
// fields that the comparison needs, each month after the database's of the
// same month; hands on those of the types (by TallyNameKey; empty: every
// type). Throws HttpError or TallyRefusal.
void ReadTallyVouchers(TallyLink& link, const std::string& company, const DateSpan& span,
                       const std::set<std::string>& types, MonthlyBook& database, Reconciler& into);

// "The books agree: 21 vouchers, Rs 1,11,195.77, 01/04/26 to 30/04/26,
// company NAME.", or that they differ and in how many vouchers.
std::string VerdictText(const Reconciliation& r);
// The comparison on the terminal: the lists, the totals, and the verdict.
void PrintReconciliation(std::ostream& out, const Reconciliation& r);

// The comparison as a spreadsheet reads it: UTF-8 with a byte order mark,
// one row for each voucher that one book lacks, each field that differs, and
// each month, type and ledger whose totals differ.
void WriteReconciliationCsv(std::ostream& out, const Reconciliation& r);
// The comparison as a page: the verdict, the monthly totals side by side
// with a bar chart of each month's difference (SVG in the page, no script,
// nothing fetched), the lists and the ledgers whose totals differ.
void WriteReconciliationHtml(std::ostream& out, const Reconciliation& r);

// "202604" as "Apr 2026".
std::string MonthText(const std::string& yyyymm);
// A difference of rupees with its sign: "+1,250.00", "-0.01", "0.00".
std::string SignedRupeesText(std::int64_t paise);
// "20260401" as "01/04/26".
std::string ShortDayText(const std::string& yyyymmdd);

}  // namespace tally::reconcile
