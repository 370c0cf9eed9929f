#pragma once

#include <functional>
#include <string>

#include "exports/run_report.h"
#include "exports/session.h"
#include "exports/steps.h"
#include "xml_output/output_file.h"

namespace tally {

// Writes one import file of a run into the session's output folder: the file
// envelope around the messages that `messages` writes, all inside one read
// transaction, into the folder, which is made when it is not there. The file
// replaces an older one only when the whole of it is written; a file that
// cannot be written, a lost connection or a RunFailure (a query that cannot
// be run, a column that is not there) fails the run with the reason in
// report.failure, and so does a stop (RunStopped). The shared recordset is
// left closed. A reader, when there is one, is handed the file's bytes as
// they are written (see OutputFile).
void WriteImportFile(ExportSession& session, const std::string& name, RunReport& report,
                     OutputReader* reader, const std::function<void(StepWriter& w)>& messages);

}  // namespace tally
