#pragma once

#include <QString>

#include <filesystem>
#include <memory>

#include "app/window/message_boxes.h"
#include "exports/run_report.h"
#include "import_check/writing_check.h"

namespace tally::window {

// How a run of the export window ends: its last box and the one line the
// status label keeps afterwards.
//
// The box's first line says how the run went: "Done", "Done, with N
// problems." or "FILE was not written."; then the file's full path, the
// records per section or kind (and the kinds that were not ticked), and what
// the check of the file found. After a day-book run with Master.xml beside
// Transaction.xml (when the run starts) both files are checked together, as
// `tallyimport check` does in that folder, so that the names neither file
// creates are found too.
// A problem is told in the box shortened, and in full, with the driver's
// words, under the box's details, as is the check's whole report.
struct RunEnd {
  RunOutcome outcome = RunOutcome::kFailed;
  Message box;
  QString status;  // "Done: Transaction.xml, 12 vouchers."
};

// The check of the file a run of that kind is about to write into the
// folder, made while the file is written (hand it to the run as its output's
// reader). A day-book run with Master.xml in its folder has that file read
// and checked with it.
std::unique_ptr<check::CheckWhileWriting> CheckForRun(RunKind kind, const std::filesystem::path& folder);

// Ends the check of the file the run wrote; changes nothing.
RunEnd EndOfRun(const RunReport& report, check::CheckWhileWriting& check);

}  // namespace tally::window
