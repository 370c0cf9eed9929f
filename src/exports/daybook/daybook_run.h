#pragma once

#include <string_view>

#include "exports/run_host.h"
#include "exports/run_report.h"
#include "exports/session.h"
#include "xml_output/output_file.h"

namespace tally {

// The voucher kinds of the day-book run, in the order they are written: the
// kind, its check box's caption, what its procedure is given, and the name of
// its vouchers in the report.
struct DayBookKind {
  VoucherKind kind;
  std::string_view caption;   // "Receipts"
  std::string_view argument;  // "Receipt"
  std::string_view name;      // "Receipt"
  bool invoices;              // ExportInvoiceVouchers, else ExportAccountingVouchers
};
inline constexpr DayBookKind kDayBookKinds[] = {
    {VoucherKind::kSales, "Sales", "SL", "Sales", true},
    {VoucherKind::kPurchase, "Purchase", "PR", "Purchase", true},
    {VoucherKind::kReceipt, "Receipts", "Receipt", "Receipt", false},
    {VoucherKind::kPayment, "Payment", "Payment", "Payment", false},
    {VoucherKind::kJournal, "Journal", "Journal", "Journal", false},
};

// The day-book run: checks the host's two date texts and their range (see
// CheckDayBookDates; a warning ends the run with the warning's text as the
// report's failure and no file touched), then writes Transaction.xml into
// the session's output folder: the envelope, and for each kind whose box the
// host shows ticked, read just before that kind, its vouchers. The file
// replaces the old one only when all of it is written. A reader is handed
// the file's bytes as they are written.
RunReport ExportDayBook(ExportSession& session, RunHost& host, OutputReader* reader = nullptr);

}  // namespace tally
