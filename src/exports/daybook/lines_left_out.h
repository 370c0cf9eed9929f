#pragma once

// The lines of a kind's vouchers that its queries leave out: a line of a bill
// whose part or whose part's unit is not found, a sundry whose sm_code finds
// no sundrymaster row, a ledger line whose ccode finds no customer (a code
// that no row has, or a text in the code column). The vouchers are written
// without them; each is named here, with its table, its key and the code
// looked for, after the kind's vouchers are written. So is a sundry whose
// percentage flag is a text that says neither yes nor no, which its lines
// take as no.
//
// The lines of the range are counted first, and looked for only when the
// kind's queries gave fewer or more rows (with no two parts, units, sundries
// or customers of one code, a line gives one row or none). A query of these
// that cannot be run is a problem of the run, not its end: the file is
// whole without what it would have named.

#include <cstdint>
#include <string_view>

#include "exports/daybook/date_checks.h"
#include "exports/invoices/invoice_entries.h"
#include "source_db/database.h"

namespace tally {

// The rows that the kind's line queries gave for its bills.
struct InvoiceRowsRead {
  std::int64_t details = 0, sundries = 0;
};
void ReportInvoiceLinesLeftOut(db::Connection& c, const invoices::InvoiceKind& kind,
                               const QueryRange& range, InvoiceRowsRead read, StepWriter& w);
// ledger_rows: the rows that the ledger query gave for the kind's vouchers.
void ReportLedgerLinesLeftOut(db::Connection& c, std::string_view voucher_type,
                              const QueryRange& range, std::int64_t ledger_rows, StepWriter& w);

}  // namespace tally
