#pragma once

// The lines of a kind's vouchers that its queries leave out: a line of a bill
// whose part or whose part's unit is not found, a sundry whose sm_code finds
// no sundrymaster row, a ledger line whose ccode finds no customer (a code
// that no row has, or a text in the code column). The vouchers are written
// without them; each is named here, with its table, its key and the code
// looked for, after the kind's vouchers are written. So is a sundry whose
// percentage flag is a text that says neither yes nor no, which its lines
// take as no.

#include <string_view>

#include "exports/daybook/date_checks.h"
#include "exports/invoices/invoice_entries.h"
#include "source_db/database.h"

namespace tally {

void ReportInvoiceLinesLeftOut(db::Connection& c, const invoices::InvoiceKind& kind,
                               const QueryRange& range, StepWriter& w);
void ReportLedgerLinesLeftOut(db::Connection& c, std::string_view voucher_type,
                              const QueryRange& range, StepWriter& w);

}  // namespace tally
