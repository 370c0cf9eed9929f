/*
 * Takes one import file from opening to commit while a callback supplies its messages. The output
 * file, the snapshot and the writer are made in that order and the commit comes last, so an
 * exception on the way skips both the commit and report.written. Four exception types end as text
 * in report.failure; others pass on to the caller.
 */
#include "exports/file_run.h"

#include "exports/text_problems.h"
#include "exports/run_host.h"
#include "xml_output/envelope.h"

namespace tally {

void WriteImportFile(ExportSession& session, const std::string& name, RunReport& report,
                     OutputReader* reader, const std::function<void(StepWriter& w)>& messages) {
  // Set before the try, so a run that fails names its file too.
  report.file = session.settings().out_dir / name;
  try {
    // A folder that is not there yet is made; one that cannot be made fails
    // as the file does, with the system's words.
    std::error_code ignored;
    std::filesystem::create_directories(session.settings().out_dir, ignored);
    OutputFile file(session.settings().out_dir, name, reader);
    db::Snapshot snapshot(session.connection());
    StepWriter w(file, report);
    ForgetNotedTexts(session.connection());
    WriteEnvelopeOpening(file);
    messages(w);
    ReportTextProblems(session.connection(), w);
    WriteEnvelopeClosing(file);
    file.Commit();
    report.written = true;
  } catch (const OutputError& e) {
    report.failure = e.what();
  } catch (const RunFailure& e) {
    report.failure = e.what();
  } catch (const RunStopped& e) {
    report.failure = e.what();
  } catch (const db::Error& e) {
    report.failure = e.timed_out()
                         ? db::DatabaseTimedOutText(session.settings().db_timeout)
                         : "The connection to the database was lost: " + e.driver_message();
  }
  // Reached after success and after each failure caught above.
  session.shared().Close();
}

}  // namespace tally
