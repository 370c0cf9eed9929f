#include "exports/daybook/daybook_run.h"

#include <cctype>

#include "exports/accounting/accounting_vouchers.h"
#include "exports/daybook/date_checks.h"
#include "exports/invoices/invoice_vouchers.h"
#include "exports/file_run.h"
#include "text/ascii.h"

namespace tally {
namespace {

// The rows of the range that no kind takes, counted in one query: the
// accounting vouchers whose vtype is none of the kinds' (or Null), and the
// sundries of the range's bills whose status is neither a sales nor a
// purchase one; the vouchers when an accounting kind ran, the sundries when
// an invoice kind did. Said as problems; a count that cannot be made is said
// too. The range is the run's, as every query of the run takes it.
void ReportRowsNoKindTakes(ExportSession& session, const QueryRange& run_range,
                           bool vouchers_ran, bool bills_ran, StepWriter& w) {
  if (!vouchers_ran && !bills_ran) return;
  const std::string& from = run_range.from;
  const std::string& to = run_range.to;
  std::string types;
  for (const DayBookKind& k : kDayBookKinds)
    if (!k.invoices) types += (types.empty() ? "'" : ",'") + std::string(k.argument) + "'";
  const auto range = [&](const char* column) {
    return std::string(column) + ">=#" + from + "# and " + column + "<=#" + to + "#";
  };
  const std::string sql =
      "select (select count(*) from voucher_p where " + range("trandt") +
      " and (vtype is null or vtype not in (" + types +
      "))) as vouchers, (select count(*) from billsundry where (status is null or status not in "
      "('S','P')) and (billid in (select billid from billingmaster where " + range("billdt") +
      ") or billid in (select billid from purchasemaster where " + range("billdt") +
      "))) as sundries";
  w.SetPlace("");
  db::Recordset rs;
  try {
    rs.Open(session.connection(), sql);
    const auto vouchers = rs.Field("vouchers").Integer().value_or(0);
    const auto sundries = rs.Field("sundries").Integer().value_or(0);
    if (vouchers > 0 && vouchers_ran)
      w.Problem(std::to_string(vouchers) + (vouchers == 1 ? " voucher" : " vouchers") +
                " of the range in voucher_p " + (vouchers == 1 ? "was" : "were") +
                " written by no kind: its vtype is Null or not Receipt, Payment or Journal");
    if (sundries > 0 && bills_ran)
      w.Problem(std::to_string(sundries) + (sundries == 1 ? " sundry" : " sundries") +
                " of the range's bills in billsundry " + (sundries == 1 ? "was" : "were") +
                " written on no bill: its status is Null or neither S (sales) nor P (purchase)");
  } catch (const db::Error& e) {
    if (IsConnectionLost(e)) throw;
    w.Problem("the rows that no kind takes could not be counted: " + e.driver_message());
  }
}

// What the run says of a file without a voucher; empty when it has one.
std::string NothingFound(const RunReport& report, const std::string& from, const std::string& to) {
  std::string counts;
  for (const auto& c : report.counts) {
    if (c.written > 0) return {};
    counts += (counts.empty() ? "" : ", ") + AsciiLower(c.what) + " 0";
  }
  const std::string said = "No vouchers between " + from + " and " + to;
  return counts.empty() ? said + ": no kind of voucher was ticked." : said + " (" + counts + ").";
}

}  // namespace

RunReport ExportDayBook(ExportSession& session, RunHost& host, OutputReader* reader) {
  RunReport report;
  report.kind = RunKind::kDayBook;
  report.file = session.settings().out_dir / "Transaction.xml";
  const std::string from = host.FromDateText(), to = host.ToDateText();
  if (const auto warning = CheckDayBookDates(session.dates(), from, to)) {
    report.failure = warning->Message();
    return report;
  }
  const QueryRange range = MonthFirstRange(session.dates(), from, to);
  WriteImportFile(session, "Transaction.xml", report, reader, [&](StepWriter& w) {
    bool vouchers_ran = false, bills_ran = false;
    for (const DayBookKind& k : kDayBookKinds) {
      if (!host.IsTicked(k.kind)) continue;
      (k.invoices ? bills_ran : vouchers_ran) = true;
      w.SetPlace(std::string(k.name));
      if (k.invoices)
        ExportInvoiceVouchers(session, host, w, k.argument, range);
      else
        ExportAccountingVouchers(session, host, w, k.argument, range);
    }
    ReportRowsNoKindTakes(session, range, vouchers_ran, bills_ran, w);
  });
  if (report.written) report.nothing_found = NothingFound(report, DateInBoxForm(from), DateInBoxForm(to));
  return report;
}

}  // namespace tally
