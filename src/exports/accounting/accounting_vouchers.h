#pragma once

#include <string_view>

#include "exports/daybook/date_checks.h"
#include "exports/run_host.h"
#include "exports/session.h"
#include "exports/steps.h"

namespace tally {

// Writes the accounting vouchers of one type ("Receipt", "Payment" or
// "Journal") in the date range as Tally vouchers in the accounting voucher
// view, one message per voucher with one ledger entry per ledger line. The
// range is the run's, as its queries take it.
// Progress counts the vouchers from 1; the vouchers written are counted in
// the report under the voucher type. A query that fails is reported and the
// run goes on; a lost connection throws db::Error.
void ExportAccountingVouchers(ExportSession& session, RunHost& host, StepWriter& w,
                              std::string_view voucher_type, const QueryRange& range);

}  // namespace tally
