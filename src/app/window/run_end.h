#pragma once

#include <QString>

#include "app/window/message_boxes.h"
#include "app/window_core/run_end_text.h"

namespace tally::window {

// How a run of the export window ends (app/window_core/run_end_text.h says
// what), in Qt's strings: its last box and the one line the status label
// keeps afterwards.
struct RunEnd {
  RunOutcome outcome = RunOutcome::kFailed;
  Message box;
  QString status;  // "Done: Transaction.xml, 12 vouchers."
};

// Ends the check of the file the run wrote; changes nothing.
RunEnd EndOfRun(const RunReport& report, check::CheckWhileWriting& check);

}  // namespace tally::window
