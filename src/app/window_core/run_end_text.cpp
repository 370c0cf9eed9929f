/*
 * Turns a finished run and the check of its file into the outcome, status line and box a window
 * shows. CheckForRun picks the check's rules, and the same check object later goes to EndOfRunText
 * with the run's report. A file that was not written returns early, with the check left
 * unfinished. Otherwise CheckWritten finishes the check, OutcomeOf weighs both results, and the
 * box takes either the clean form or the one with shortened problems and full details.
 */
#include "app/window_core/run_end_text.h"

#include <sstream>

#include "exports/daybook/daybook_run.h"
#include "import_check/check.h"
#include "import_check/report.h"
#include "platform/paths.h"
#include "text/more_of_kind.h"

namespace tally::window {
namespace {

// How many problems the box tells, and how much of each (in UTF-16 code
// units, as the windows count a text); all of them are in its details, whole.
constexpr std::size_t kProblemsTold = 5;
// The three dots count too: a shortened problem keeps at most 147 units of its text, and 147 + 3 =
// 150.
constexpr std::size_t kProblemLength = 150;

std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The UTF-16 code units a UTF-8 lead byte's character takes.
std::size_t Units(unsigned char lead) { return lead >= 0xF0 ? 2 : 1; }
// Continuation bytes have the form 10xxxxxx: 0xA9 & 0xC0 is 0x80, so it is no lead, while 0xC3
// gives 0xC0 and is one.
bool IsLead(unsigned char b) { return (b & 0xC0) != 0x80; }

std::string Trimmed(const std::string& s) {
  const char* const blanks = " \t\n\r\f\v";
  const std::size_t first = s.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) + 1 - first);
}

// A problem longer than the box tells: its first units, then "...".
std::string Shortened(const std::string& text) {
  std::size_t units = 0;
  for (const char c : text)
    if (IsLead(static_cast<unsigned char>(c))) units += Units(static_cast<unsigned char>(c));
  if (units <= kProblemLength) return text;
  // i stops on a lead byte or at the end, so no character is split. With 146 units kept, a
  // four-byte character of 2 units would make 148, over 147, and the cut falls before it; a
  // one-unit letter would still fit.
  std::size_t kept = 0, i = 0;
  for (; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (!IsLead(b)) continue;
    if (kept + Units(b) > kProblemLength - 3) break;
    kept += Units(b);
  }
  return Trimmed(text.substr(0, i)) + "...";
}

// What the check of the written file (and of Master.xml beside it, after a
// day-book run) found.
struct FileCheck {
  bool clean = false;
  std::size_t problems = 0;
  std::string summary;  // one paragraph
  std::string details;  // the check's whole report
};

FileCheck CheckWritten(const RunReport& report, check::CheckWhileWriting& check) {
  const bool both = !check.first().empty();
  const std::string name = both ? "Master.xml and Transaction.xml" : platform::Utf8Name(report.file.filename());
  FileCheck c;
  check::CheckReport found;
  try {
    found = check.Finish();
  } catch (const std::exception& e) {
    // clean stays false and problems 0, so a check that failed is not taken for a clean file, and
    // the reason stands in the summary alone.
    c.summary = "Could not check " + name + ": " + e.what();
    return c;
  }
  c.clean = found.Clean();
  c.problems = found.Total();
  if (c.clean) {
    c.summary = "Check of " + name + ": no problems.";
    return c;
  }
  c.summary = "Check of " + name + ": " + Count(found.Total(), "problem", "problems") +
              " that Tally will refuse:";
  for (const check::ProblemKind kind :
       {check::ProblemKind::kUnbalanced, check::ProblemKind::kUnknownName, check::ProblemKind::kSameName,
        check::ProblemKind::kGstin, check::ProblemKind::kIncomplete})
    if (const std::size_t n = found.Count(kind); n > 0) c.summary += "\n- " + check::KindCount(kind, n);
  std::ostringstream out;
  check::PrintCheckReport(out, found);
  c.details = out.str();
  return c;
}

// The file's full path and what it holds: "Sales: 12" per line, then the
// kinds not ticked.
std::string Contents(const RunReport& report) {
  std::string s = platform::Utf8Name(FullPath(report.file));
  for (const auto& c : report.counts) s += "\n" + c.what + ": " + std::to_string(c.written);
  if (report.kind == RunKind::kDayBook) {
    std::string unticked;
    for (const DayBookKind& k : kDayBookKinds) {
      // An entry counts even when its number is 0; a kind is listed as not ticked when the report
      // has no entry for it. The match is by name, while the text shows the caption.
      bool counted = false;
      for (const auto& c : report.counts) counted = counted || c.what == k.name;
      if (!counted) unticked += (unticked.empty() ? "" : ", ") + std::string(k.caption);
    }
    if (!unticked.empty()) s += "\nNot ticked, not written: " + unticked;
  }
  return s;
}

// The run's problems: the first few, shortened, for the box; all, whole, for
// its details.
std::string ProblemsTold(const RunReport& report) {
  std::string s;
  for (std::size_t i = 0; i < report.problems.size() && i < kProblemsTold; ++i)
    s += "\n- " + Shortened(report.problems[i]);
  if (report.problems_met > kProblemsTold)
    s += "\nand " + std::to_string(report.problems_met - kProblemsTold) + " more.";
  return s;
}

std::string ProblemsInFull(const RunReport& report) {
  std::string s;
  for (std::size_t i = 0; i < report.problems.size(); ++i) {
    s += "- " + report.problems[i] + "\n";
    // more_after runs parallel to problems and must be at least as long, since both are read with
    // the same index.
    if (report.more_after[i] > 0) s += "  " + MoreOfKind(report.more_after[i]) + "\n";
  }
  return s;
}

std::int64_t Records(const RunReport& report) {
  std::int64_t n = 0;
  for (const auto& c : report.counts) n += c.written;
  return n;
}

}  // namespace

std::filesystem::path FullPath(const std::filesystem::path& path) {
  // With an error code, a failure here does not throw; the path as given is then normalised and
  // used.
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec) full = path;
  return full.lexically_normal();
}

std::unique_ptr<check::CheckWhileWriting> CheckForRun(RunKind kind, const std::filesystem::path& folder) {
  const std::filesystem::path master = FullPath(folder / "Master.xml");
  std::error_code ec;
  // An error while looking for Master.xml counts as no file, and the day-book run then gets the
  // own-file rules, as a masters run does.
  if (kind == RunKind::kDayBook && std::filesystem::is_regular_file(master, ec))
    return std::make_unique<check::CheckWhileWriting>(check::Rules::All(), std::vector{master});
  return std::make_unique<check::CheckWhileWriting>(check::Rules::OwnFile());
}

RunEndText EndOfRunText(const RunReport& report, check::CheckWhileWriting& check) {
  RunEndText end;
  const std::string file = platform::Utf8Name(report.file.filename());
  const bool masters = report.kind == RunKind::kMasters;

  if (!report.written) {
    end.outcome = RunOutcome::kFailed;
    std::string text = file + " was not written.\n\n" + report.failure;
    if (!report.problems.empty())
      text += "\n\nBefore that, " + Count(report.problems_met, "problem", "problems") + ":" + ProblemsTold(report);
    end.box = {text, "Not Done", MessageIcon::kCritical, ProblemsInFull(report)};
    end.status = "Not done: " + file + " was not written.";
    return end;
  }

  const FileCheck checked = CheckWritten(report, check);
  // The check has to be finished before this, as its result is half of what decides the outcome.
  end.outcome = OutcomeOf(report, checked.clean);
  const std::string records = Count(static_cast<std::size_t>(Records(report)), masters ? "master" : "voucher",
                                    masters ? "masters" : "vouchers");
  const std::string& none = report.nothing_found;
  if (end.outcome == RunOutcome::kClean) {
    // An empty title leaves the box with the window's caption. A run that found nothing can still
    // be clean, but its box then carries the warning icon.
    end.box = {(none.empty() ? "Done" : "Done. " + none) + "\n\n" + Contents(report) + "\n\n" + checked.summary, "",
               none.empty() ? MessageIcon::kInformation : MessageIcon::kWarning, ""};
    end.status = none.empty() ? "Done: " + file + ", " + records + "." : "Done: " + none;
    return end;
  }

  // Written, with something found by the run or by the check.
  const std::size_t total = report.problems_met + checked.problems;
  // The total can be 0 here, for instance when the run met no problem but the check threw; the
  // text then gives no number.
  std::string text = total == 0 ? "Done, with problems." : "Done, with " + Count(total, "problem", "problems") + ".";
  if (!none.empty()) text += " " + none;
  text += "\n\n" + Contents(report);
  if (!report.problems.empty()) text += "\n\nProblems of the run:" + ProblemsTold(report);
  text += "\n\n" + checked.summary;
  text += std::string("\n\n") + kShowDetails + " lists every one in full.";
  std::string details;
  if (!report.problems.empty()) details += "Problems of the run:\n" + ProblemsInFull(report);
  if (!checked.details.empty()) details += (details.empty() ? "" : "\n") + checked.details;
  end.box = {text, "Done with Problems", MessageIcon::kWarning, details};
  end.status = "Done with problems: " + file + ", " + records + ".";
  return end;
}

}  // namespace tally::window
