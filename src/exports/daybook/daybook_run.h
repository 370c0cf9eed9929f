#pragma once

#include <string>
#include <string_view>

#include "exports/daybook/date_checks.h"
#include "exports/run_host.h"
#include "exports/run_report.h"
#include "exports/session.h"
#include "xml_output/output_file.h"

namespace tally {

// The voucher kinds of the day-book run, in the order they are written.
enum class VoucherKind { kSales, kPurchase, kReceipt, kPayment, kJournal };

// The voucher kinds of the day-book run, in the order they are written: one
// row a kind, for its word on the command line, its check box, the
// procedure that writes it and the messages that name it.
struct DayBookKind {
  VoucherKind kind;
  std::string_view word;      // "receipt": named in the command line's --only
  std::string_view caption;   // "Receipts": its check box in the export window
  std::string_view argument;  // "Receipt": what its procedure is given
  std::string_view name;      // "Receipt": its vouchers in the report
  bool invoices;              // ExportInvoiceVouchers, else ExportAccountingVouchers
};
inline constexpr DayBookKind kDayBookKinds[] = {
    {VoucherKind::kSales, "sales", "Sales", "SL", "Sales", true},
    {VoucherKind::kPurchase, "purchase", "Purchase", "PR", "Purchase", true},
    {VoucherKind::kReceipt, "receipt", "Receipts", "Receipt", "Receipt", false},
    {VoucherKind::kPayment, "payment", "Payment", "Payment", "Payment", false},
    {VoucherKind::kJournal, "journal", "Journal", "Journal", "Journal", false},
};

// The kind the command line's word names; nullptr for any other text.
const DayBookKind* DayBookKindNamed(std::string_view word);

// A field of the kinds that pick takes (every kind without one), joined by
// separator and the last two by last: with ", " and " and ", the words give
// "sales, purchase, receipt, payment and journal".
std::string KindsListed(std::string_view DayBookKind::*field, std::string_view separator, std::string_view last,
                        bool (*pick)(const DayBookKind&) = nullptr);

// Some of the kinds: those a run writes.
class DayBookKinds {
 public:
  static constexpr DayBookKinds All() {
    DayBookKinds all;
    for (const DayBookKind& k : kDayBookKinds) all.Set(k.kind, true);
    return all;
  }
  static constexpr DayBookKinds None() { return {}; }

  constexpr bool Has(VoucherKind k) const { return (bits_ & Bit(k)) != 0; }
  constexpr void Set(VoucherKind k, bool in) { bits_ = in ? bits_ | Bit(k) : bits_ & ~Bit(k); }
  friend constexpr bool operator==(DayBookKinds, DayBookKinds) = default;

 private:
  static constexpr unsigned Bit(VoucherKind k) { return 1u << static_cast<unsigned>(k); }
  unsigned bits_ = 0;
};

// What a day-book run is asked for, read once where it is asked for (the
// command line's options, the export window's boxes): the range and the
// kinds. The folder and the other settings are the session's.
struct DayBookRequest {
  DayRange range;
  // Read just before each kind would run: the window takes a click on its
  // check box into the running request while it handles its events.
  DayBookKinds kinds = DayBookKinds::All();
};

// The day-book run: writes Transaction.xml into the session's output folder:
// the envelope, and for each kind of the request, in the order of
// kDayBookKinds, its vouchers of the range. The file replaces the old one
// only when all of it is written. A reader is handed the file's bytes as
// they are written.
RunReport ExportDayBook(ExportSession& session, const DayBookRequest& request, RunHost& host,
                        OutputReader* reader = nullptr);

}  // namespace tally
