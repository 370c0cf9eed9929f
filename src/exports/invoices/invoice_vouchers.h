#pragma once

#include <string_view>

#include "exports/daybook/date_checks.h"
#include "exports/run_host.h"
#include "exports/session.h"
#include "exports/steps.h"

namespace tally {

// Writes the bills of the date range as Tally invoice vouchers, one message
// per bill: the sales bills for the kind "SL", the purchase bills for "PR"
// (compared exactly), of the run's range. Progress counts the bills from 1; the vouchers written are
// counted in the report under "Sales" or "Purchase". A query that fails is
// reported and the run goes on; a lost connection throws db::Error.
void ExportInvoiceVouchers(ExportSession& session, RunHost& host, StepWriter& w,
                           std::string_view kind, const QueryRange& range);

}  // namespace tally
