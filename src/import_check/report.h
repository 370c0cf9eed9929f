#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "import_check/check.h"
#include "import_check/writing_check.h"

namespace tally::check {

// The check command's report: the files, the problems grouped by kind, and
// the count of each kind at the end.
void PrintCheckReport(std::ostream& out, const CheckReport& report);

// `check --all`: each problem printed as the check finds it, under the
// heading of its kind wherever the kind changes from the one before.
class ProblemPrinter final : public ProblemListener {
 public:
  explicit ProblemPrinter(std::ostream& out);
  void OnProblem(const Problem& p) override;

 private:
  std::ostream& out_;
  bool printed_ = false;
  ProblemKind last_ = ProblemKind::kUnbalanced;
};

// What the check command says after the problems a ProblemPrinter printed
// (listed: some were): the files checked, the company compared with, what
// to do of the names no master creates, and the count of each kind.
void PrintCheckEnd(std::ostream& out, const CheckReport& report, bool listed);

// Which of the two import files a file is: masters or transactions.
enum class FileKind { kMasters, kTransactions };

// What a run says of the check of the file it has just written.
struct WrittenFileCheck {
  bool clean = false;
  std::vector<std::string> lines;  // "Check of Master.xml: no problems." or the counts per kind
};

// Ends the check of a file that a run has written, checked while it was
// written with the rules that file answers alone (balance, names Tally takes
// as one, GSTINs, empty names and incomplete vouchers): its lines. A check
// that could not be made says why. The kind of the file gives the check
// command's option for it ("--master", "--transactions"), for the command
// that lists the problems. A check that read files before the written one
// (Master.xml beside a day-book) names them all: "Check of Master.xml and
// Transaction.xml: ...", and the command lists them with both options.
WrittenFileCheck FinishWrittenFileCheck(CheckWhileWriting& check, const std::filesystem::path& file,
                                        FileKind kind);

// The same lines from a report made already; first are the master files
// read before the file, if any.
WrittenFileCheck SummariseCheck(const std::filesystem::path& file, const CheckReport& report,
                                FileKind kind, const std::vector<std::filesystem::path>& first = {});

}  // namespace tally::check
