#include "exports/daybook/daybook_run.h"

#include <cctype>
#include <vector>

#include "exports/accounting/accounting_vouchers.h"
#include "exports/daybook/date_checks.h"
#include "exports/invoices/invoice_entries.h"
#include "exports/invoices/invoice_vouchers.h"
#include "exports/file_run.h"
#include "text/ascii.h"

namespace tally {
namespace {

bool IsAccountingKind(const DayBookKind& k) { return !k.invoices; }

// The rows of the range that no kind takes, counted in one query: the
// accounting vouchers whose vtype is none of the kinds' (or Null), and the
// sundries of the range's bills whose status is neither a sales nor a
// purchase one; the vouchers when an accounting kind ran, the sundries when
// an invoice kind did. Said as problems; a count that cannot be made is said
// too. The range is the run's, as every query of the run takes it.
void ReportRowsNoKindTakes(ExportSession& session, const QueryRange& range, bool vouchers_ran,
                           bool bills_ran, StepWriter& w) {
  if (!vouchers_ran && !bills_ran) return;
  std::string types, statuses, statuses_said;
  for (const DayBookKind& k : kDayBookKinds) {
    if (!k.invoices) {
      types += (types.empty() ? "'" : ",'") + std::string(k.argument) + "'";
      continue;
    }
    const std::string status(invoices::FindInvoiceKind(k.argument)->status);
    statuses += (statuses.empty() ? "'" : ",'") + status + "'";
    statuses_said += (statuses_said.empty() ? "neither " : " nor ") + status + " (" + std::string(k.word) + ")";
  }
  const std::string sql =
      "select (select count(*) from voucher_p where " + range.Within("trandt") +
      " and (vtype is null or vtype not in (" + types +
      "))) as vouchers, (select count(*) from billsundry where (status is null or status not in "
      "(" + statuses + ")) and (billid in (select billid from billingmaster where " + range.Within("billdt") +
      ") or billid in (select billid from purchasemaster where " + range.Within("billdt") +
      "))) as sundries";
  w.SetPlace("");
  db::Recordset rs;
  try {
    rs.Open(session.connection(), sql, false);  // one row: no count of its rows
    const auto vouchers = rs.Field("vouchers").Integer().value_or(0);
    const auto sundries = rs.Field("sundries").Integer().value_or(0);
    if (vouchers > 0 && vouchers_ran)
      w.Problem(std::to_string(vouchers) + (vouchers == 1 ? " voucher" : " vouchers") +
                " of the range in voucher_p " + (vouchers == 1 ? "was" : "were") +
                " written by no kind: its vtype is Null or not " +
                KindsListed(&DayBookKind::argument, ", ", " or ", IsAccountingKind));
    if (sundries > 0 && bills_ran)
      w.Problem(std::to_string(sundries) + (sundries == 1 ? " sundry" : " sundries") +
                " of the range's bills in billsundry " + (sundries == 1 ? "was" : "were") +
                " written on no bill: its status is Null or " + statuses_said);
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

const DayBookKind* DayBookKindNamed(std::string_view word) {
  for (const DayBookKind& k : kDayBookKinds)
    if (k.word == word) return &k;
  return nullptr;
}

std::string KindsListed(std::string_view DayBookKind::*field, std::string_view separator, std::string_view last,
                        bool (*pick)(const DayBookKind&)) {
  std::vector<std::string_view> picked;
  for (const DayBookKind& k : kDayBookKinds)
    if (pick == nullptr || pick(k)) picked.push_back(k.*field);
  std::string listed;
  for (std::size_t i = 0; i < picked.size(); ++i) {
    if (i > 0) listed += i + 1 == picked.size() ? last : separator;
    listed += picked[i];
  }
  return listed;
}

RunReport ExportDayBook(ExportSession& session, const DayBookRequest& request, RunHost& host,
                        OutputReader* reader) {
  RunReport report;
  report.kind = RunKind::kDayBook;
  report.file = session.settings().out_dir / "Transaction.xml";
  const QueryRange range = request.range.ForQueries();
  WriteImportFile(session, "Transaction.xml", report, reader, [&](StepWriter& w) {
    bool vouchers_ran = false, bills_ran = false;
    for (const DayBookKind& k : kDayBookKinds) {
      if (!request.kinds.Has(k.kind)) continue;
      (k.invoices ? bills_ran : vouchers_ran) = true;
      w.SetPlace(std::string(k.name));
      if (k.invoices)
        ExportInvoiceVouchers(session, host, w, k.argument, range);
      else
        ExportAccountingVouchers(session, host, w, k.argument, range);
    }
    ReportRowsNoKindTakes(session, range, vouchers_ran, bills_ran, w);
  });
  if (report.written)
    report.nothing_found = NothingFound(report, request.range.first_text(), request.range.last_text());
  return report;
}

}  // namespace tally
