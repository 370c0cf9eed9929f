#pragma once

#include "exports/run_host.h"
#include "exports/run_report.h"
#include "exports/session.h"
#include "xml_output/output_file.h"

namespace tally {

// The master run: writes Master.xml into the session's output folder with the
// account groups, the ledgers, the units, the stock groups and the stock
// items. The file replaces the old one only when all of it is written. A
// reader is handed the file's bytes as they are written (the check of the
// file, while the run goes on).
RunReport ExportMasters(ExportSession& session, RunHost& host, OutputReader* reader = nullptr);

}  // namespace tally
