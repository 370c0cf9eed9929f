/*
 * Turns the report of an export run and the check of its file into the last message box and the
 * status line. CheckForRun picks the rules and makes the check before the run; EndOfRun takes it
 * back afterwards. A run that wrote nothing is told as failed and its check is left unfinished.
 * Otherwise CheckWritten finishes the check, and OutcomeOf weighs its result together with the
 * report to choose between the plain box and the one with problems. The remaining helpers build
 * the paragraphs those boxes share.
 */
#include "app/window/run_end.h"

#include <sstream>

#include "app/window/qt_text.h"
#include "exports/daybook/daybook_run.h"
#include "import_check/check.h"
#include "import_check/report.h"
#include "text/more_of_kind.h"

namespace tally::window {
namespace {

// How many problems the box tells, and how much of each; all of them are in
// its details, whole.
constexpr std::size_t kProblemsTold = 5;
// In characters, the three dots included.
constexpr qsizetype kProblemLength = 150;

// One takes the singular, anything else the plural: "1 problem", "0 problems", "12 problems".
QString Count(std::size_t n, const char* one, const char* many) {
  return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

QString Shortened(const std::string& text) {
  QString s = QtText(text);
  // A text of 200 characters keeps its first 147 and gains three dots, 150 in all, or fewer when
  // trimming drops blanks at the ends. One of exactly 150 stays whole.
  if (s.size() > kProblemLength) s = s.left(kProblemLength - 3).trimmed() + QStringLiteral("...");
  return s;
}

// What the check of the written file (and of Master.xml beside it, after a
// day-book run) found.
struct FileCheck {
  // Stays false when the check itself fails, so a file that could not be checked is not passed off
  // as clean.
  bool clean = false;
  std::size_t problems = 0;
  QString summary;  // one paragraph
  QString details;  // the check's whole report
};

FileCheck CheckWritten(const RunReport& report, check::CheckWhileWriting& check) {
  const bool both = !check.first().empty();
  const QString name = both ? QStringLiteral("Master.xml and Transaction.xml") : QtText(report.file.filename().string());
  FileCheck c;
  check::CheckReport found;
  // The file is already written at this point, so an exception from the check becomes a sentence
  // in the summary instead of failing the run. The problem count then stays 0 while clean is
  // false, a case EndOfRun words separately.
  try {
    found = check.Finish();
  } catch (const std::exception& e) {
    c.summary = QStringLiteral("Could not check ") + name + QStringLiteral(": ") + QtText(e.what());
    return c;
  }
  c.clean = found.Clean();
  c.problems = found.Total();
  if (c.clean) {
    c.summary = QStringLiteral("Check of ") + name + QStringLiteral(": no problems.");
    return c;
  }
  c.summary = QStringLiteral("Check of ") + name + QStringLiteral(": ") +
              Count(found.Total(), "problem", "problems") + QStringLiteral(" that Tally will refuse:");
  // Kinds with no problems are left out, so the list holds just the lines that matter; the order
  // here is the order in the box.
  for (const check::ProblemKind kind :
       {check::ProblemKind::kUnbalanced, check::ProblemKind::kUnknownName, check::ProblemKind::kSameName,
        check::ProblemKind::kGstin, check::ProblemKind::kIncomplete})
    if (const std::size_t n = found.Count(kind); n > 0)
      c.summary += QStringLiteral("\n- ") + QtText(check::KindCount(kind, n));
  std::ostringstream out;
  check::PrintCheckReport(out, found);
  c.details = QtText(out.str());
  return c;
}

// The file's full path and what it holds: "Sales: 12" per line, then the
// kinds not ticked.
QString Contents(const RunReport& report) {
  QString s = QtText(FullPath(report.file).string());
  for (const auto& c : report.counts) s += QStringLiteral("\n%1: %2").arg(QtText(c.what)).arg(c.written);
  // A kind is taken as not ticked when the counts have no entry under its name. An entry with 0
  // written still counts as ticked and shows as a line ending in ": 0". The match is on the name,
  // while the text shows the caption.
  if (report.kind == RunKind::kDayBook) {
    QString unticked;
    for (const DayBookKind& k : kDayBookKinds) {
      bool counted = false;
      for (const auto& c : report.counts) counted = counted || c.what == k.name;
      if (!counted) unticked += (unticked.isEmpty() ? QString() : QStringLiteral(", ")) + QtText(std::string(k.caption));
    }
    if (!unticked.isEmpty()) s += QStringLiteral("\nNot ticked, not written: ") + unticked;
  }
  return s;
}

// The run's problems: the first few, shortened, for the box; all, whole, for
// its details.
QString ProblemsTold(const RunReport& report) {
  QString s;
  // Stops at the end of the list or after five, whichever comes first.
  for (std::size_t i = 0; i < report.problems.size() && i < kProblemsTold; ++i)
    s += QStringLiteral("\n- ") + Shortened(report.problems[i]);
  if (report.problems_met > kProblemsTold)
    s += QStringLiteral("\nand %1 more.").arg(report.problems_met - kProblemsTold);
  return s;
}

QString ProblemsInFull(const RunReport& report) {
  QString s;
  for (std::size_t i = 0; i < report.problems.size(); ++i) {
    s += QStringLiteral("- ") + QtText(report.problems[i]) + QLatin1Char('\n');
    // more_after runs parallel to problems and must have an entry for the same index. A number
    // above 0 adds an indented line under the problem it belongs to.
    if (report.more_after[i] > 0)
      s += QStringLiteral("  ") + QtText(MoreOfKind(report.more_after[i])) + QLatin1Char('\n');
  }
  return s;
}

// The sum over all kinds: counts of 12 and 3 give 15, told as masters or vouchers by the caller.
std::int64_t Records(const RunReport& report) {
  std::int64_t n = 0;
  for (const auto& c : report.counts) n += c.written;
  return n;
}

}  // namespace

std::filesystem::path FullPath(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code form reports failure without throwing, and the path is then used as given.
  // Normalising works on the text alone, so the file need not exist: "/data/out/../Master.xml"
  // becomes "/data/Master.xml".
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec) full = path;
  return full.lexically_normal();
}

std::unique_ptr<check::CheckWhileWriting> CheckForRun(RunKind kind, const std::filesystem::path& folder) {
  const std::filesystem::path master = FullPath(folder / "Master.xml");
  std::error_code ec;
  // A day book is checked together with the Master.xml in the same folder, under all the rules.
  // With no such file, or when it cannot be looked up, the day book is checked by the rules for a
  // file on its own, as a master run is. The lookup happens when this is called, not when the
  // check ends.
  if (kind == RunKind::kDayBook && std::filesystem::is_regular_file(master, ec))
    return std::make_unique<check::CheckWhileWriting>(check::Rules::All(), std::vector{master});
  return std::make_unique<check::CheckWhileWriting>(check::Rules::OwnFile());
}

RunEnd EndOfRun(const RunReport& report, check::CheckWhileWriting& check) {
  RunEnd end;
  const QString file = QtText(report.file.filename().string());
  const bool masters = report.kind == RunKind::kMasters;

  // Returns before CheckWritten, since there is no new file to judge. Problems met before the
  // failure are still told, shortened in the text and whole in the details.
  if (!report.written) {
    end.outcome = RunOutcome::kFailed;
    QString text = file + QStringLiteral(" was not written.\n\n") + QtText(report.failure);
    if (!report.problems.empty())
      text += QStringLiteral("\n\nBefore that, ") + Count(report.problems_met, "problem", "problems") +
              QLatin1Char(':') + ProblemsTold(report);
    end.box = {text, QStringLiteral("Not Done"), MessageIcon::kCritical, ProblemsInFull(report)};
    end.status = QStringLiteral("Not done: ") + file + QStringLiteral(" was not written.");
    return end;
  }

  const FileCheck checked = CheckWritten(report, check);
  // Needs the result of the check, so CheckWritten has to come first.
  end.outcome = OutcomeOf(report, checked.clean);
  const QString records = Count(static_cast<std::size_t>(Records(report)), masters ? "master" : "voucher",
                                masters ? "masters" : "vouchers");
  const QString none = QtText(report.nothing_found);
  if (end.outcome == RunOutcome::kClean) {
    // The empty title makes ModalMessageBoxes use the caption of the parent's window. A run that
    // found nothing to write can still be clean, but its box then carries the warning icon and
    // says so after "Done.".
    end.box = {(none.isEmpty() ? QStringLiteral("Done") : QStringLiteral("Done. ") + none) + QStringLiteral("\n\n") +
                   Contents(report) + QStringLiteral("\n\n") + checked.summary,
               QString(), none.isEmpty() ? MessageIcon::kInformation : MessageIcon::kWarning, {}};
    end.status = none.isEmpty() ? QStringLiteral("Done: ") + file + QStringLiteral(", ") + records + QLatin1Char('.')
                                : QStringLiteral("Done: ") + none;
    return end;
  }

  // Written, with something found by the run or by the check.
  const std::size_t total = report.problems_met + checked.problems;
  // Problems of the run and of the check are added up: 2 and 3 give "Done, with 5 problems." A
  // total of 0 gets here when, for instance, the check could not be made, and then no number is
  // told.
  QString text = total == 0 ? QStringLiteral("Done, with problems.")
                            : QStringLiteral("Done, with ") + Count(total, "problem", "problems") + QLatin1Char('.');
  if (!none.isEmpty()) text += QLatin1Char(' ') + none;
  text += QStringLiteral("\n\n") + Contents(report);
  if (!report.problems.empty()) text += QStringLiteral("\n\nProblems of the run:") + ProblemsTold(report);
  text += QStringLiteral("\n\n") + checked.summary;
  text += QStringLiteral("\n\nShow Details... lists every one in full.");
  QString details;
  if (!report.problems.empty()) details += QStringLiteral("Problems of the run:\n") + ProblemsInFull(report);
  // The run's part ends in a line break already, so the one added here leaves an empty line
  // between the two parts.
  if (!checked.details.isEmpty())
    details += (details.isEmpty() ? QString() : QStringLiteral("\n")) + checked.details;
  end.box = {text, QStringLiteral("Done with Problems"), MessageIcon::kWarning, details};
  end.status = QStringLiteral("Done with problems: ") + file + QStringLiteral(", ") + records + QLatin1Char('.');
  return end;
}

}  // namespace tally::window
