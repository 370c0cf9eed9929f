#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/window_core/box_text.h"
#include "exports/run_report.h"
#include "import_check/writing_check.h"
#include "xml_output/output_file.h"

namespace tally::window {

// How a run of the export window ends: its last box and the one line the
// status label keeps afterwards. Both windows (Qt's and Win32's) show it as
// it stands.
//
// The box's first line says how the run went: "Done", "Done, with N
// problems." or "FILE was not written."; then the file's full path, the
// records per section or kind (and the kinds that were not ticked), and what
// the check of the file found. After a day-book run with Master.xml beside
// Transaction.xml (when the run starts) both files are checked together, as
// `tallyimport check` does in that folder, so that the names neither file
// creates are found too.
// A problem is told in the box shortened, and in full, with the driver's
// words, under the box's details, as is the check's whole report. The box's
// title is empty where it is the window's caption.
struct RunEndText {
  RunOutcome outcome = RunOutcome::kFailed;
  BoxText box;
  std::string status;  // "Done: Transaction.xml, 12 vouchers."
};

// The check of the file a run of that kind is about to write into the
// folder, made while the file is written (hand it to the run as its output's
// reader). A day-book run with Master.xml in its folder has that file read
// and checked with it.
std::unique_ptr<check::CheckWhileWriting> CheckForRun(RunKind kind, const std::filesystem::path& folder);

// A path made full and plain (/home/a/out/Master.xml for ./Master.xml), as
// every box and details pane names a file.
std::filesystem::path FullPath(const std::filesystem::path& path);

// Hands the file a run writes to its check under its full path, so that
// the check's report names it as the box does.
class FullPathReader final : public OutputReader {
 public:
  explicit FullPathReader(OutputReader& to) : to_(to) {}
  void Open(const std::filesystem::path& file) override { to_.Open(FullPath(file)); }
  void Read(std::string_view bytes) override { to_.Read(bytes); }
  void End() override { to_.End(); }

 private:
  OutputReader& to_;
};

// Ends the check of the file the run wrote; changes nothing. A day-book run
// that wrote no voucher says so first, as its report does (nothing_found).
RunEndText EndOfRunText(const RunReport& report, check::CheckWhileWriting& check);

}  // namespace tally::window
