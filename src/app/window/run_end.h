#pragma once

#include <QString>

#include "app/window/message_boxes.h"
#include "exports/run_report.h"

namespace tally::window {

// How a run of the export window ends: its last box and the one line the
// status label keeps afterwards.
//
// The box's first line says how the run went: "Done", "Done, with N
// problems." or "FILE was not written."; then the file's full path, the
// records per section or kind (and the kinds that were not ticked), and what
// the check of the file found. After a day-book run with Master.xml beside
// Transaction.xml both files are checked together, as `tallyimport check`
// does in that folder, so that the names neither file creates are found too.
// A problem is told in the box shortened, and in full, with the driver's
// words, under the box's details, as is the check's whole report.
struct RunEnd {
  RunOutcome outcome = RunOutcome::kFailed;
  Message box;
  QString status;  // "Done: Transaction.xml, 12 vouchers."
};

// Reads the file the run wrote, to check it; changes nothing.
RunEnd EndOfRun(const RunReport& report);

}  // namespace tally::window
