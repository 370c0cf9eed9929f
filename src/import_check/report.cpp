#include "import_check/report.h"

#include <iomanip>

namespace tally::check {
namespace {

constexpr ProblemKind kKinds[] = {ProblemKind::kUnbalanced, ProblemKind::kUnknownName,
                                  ProblemKind::kSameName,   ProblemKind::kGstin,
                                  ProblemKind::kIncomplete, ProblemKind::kInTally,
                                  ProblemKind::kInCompany};

// The kinds found only by comparing the files with a company in Tally.
bool OfCompany(ProblemKind kind) { return kind == ProblemKind::kInTally || kind == ProblemKind::kInCompany; }

// A path as a shell takes it: in single quotes where it needs them.
std::string ShellWord(const std::string& s) {
  if (!s.empty() && s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                        "0123456789/._-+=:,") == std::string::npos)
    return s;
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void PrintChecked(std::ostream& out, const CheckReport& report) {
  out << "Checked ";
  for (std::size_t i = 0; i < report.files.size(); ++i) out << (i == 0 ? "" : " and ") << report.files[i];
  out << ".\n";
  if (!report.company.empty()) out << report.company << ".\n";
}

// What a person does of the names no master creates.
void PrintUnknownNameNote(std::ostream& out, const CheckReport& report) {
  if (report.company_name.empty())
    out << "  (Tally refuses what names one of these unless the company it goes into has it\n"
           "  already; `tallyimport check --tally` compares the files with the company.)\n";
  else
    out << "  (\"" << report.company_name << "\" in Tally has none of these: create them in that company\n"
        << "  before the import, or Tally refuses what names them.)\n";
}

void PrintSummary(std::ostream& out, const CheckReport& report) {
  out << "\nSummary:\n";
  std::size_t width = 0;
  for (const ProblemKind kind : kKinds) width = std::max(width, std::string(KindHeading(kind)).size());
  for (const ProblemKind kind : kKinds)
    if (!OfCompany(kind) || !report.company.empty())
      out << "  " << std::left << std::setw(static_cast<int>(width)) << KindHeading(kind) << std::right
          << std::setw(8) << report.Count(kind) << "\n";
  if (report.Clean()) {
    out << "No problems: Tally would take these files as they are.\n";
  } else {
    out << report.Problems() << (report.Problems() == 1 ? " problem" : " problems")
        << ": Tally would reject part of the import";
    if (report.Count(ProblemKind::kInTally) > 0) out << ", or book part of it twice";
    out << ".\n";
  }
}

}  // namespace

void PrintCheckReport(std::ostream& out, const CheckReport& report) {
  PrintChecked(out, report);
  for (const ProblemKind kind : kKinds) {
    const std::size_t n = report.Count(kind);
    if (n == 0) continue;
    out << "\n" << KindHeading(kind) << ": " << n << "\n";
    for (const auto& p : report.problems)
      if (p.kind == kind) out << "  " << p.subject << ": " << p.detail << "\n";
    if (n > kProblemsKept) out << "  " << MoreOfKind(n - kProblemsKept) << "\n";
    if (kind == ProblemKind::kUnknownName) PrintUnknownNameNote(out, report);
  }
  PrintSummary(out, report);
}

ProblemPrinter::ProblemPrinter(std::ostream& out) : out_(out) {}

void ProblemPrinter::OnProblem(const Problem& p) {
  if (!printed_ || p.kind != last_) out_ << (printed_ ? "\n" : "") << KindHeading(p.kind) << ":\n";
  printed_ = true;
  last_ = p.kind;
  out_ << "  " << p.subject << ": " << p.detail << "\n";
}

void PrintCheckEnd(std::ostream& out, const CheckReport& report, bool listed) {
  if (listed) out << "\n";
  PrintChecked(out, report);
  if (report.Count(ProblemKind::kUnknownName) > 0) PrintUnknownNameNote(out, report);
  PrintSummary(out, report);
}

WrittenFileCheck SummariseCheck(const std::filesystem::path& file, const CheckReport& report,
                                FileKind file_kind, const std::vector<std::filesystem::path>& first) {
  WrittenFileCheck c;
  c.clean = report.Clean();
  std::string name, command = "tallyimport check";
  for (const auto& f : first) {
    name += f.filename().string() + " and ";
    command += " --master " + ShellWord(f.string());
  }
  name += file.filename().string();
  command += std::string(file_kind == FileKind::kMasters ? " --master " : " --transactions ") +
             ShellWord(file.string());
  if (c.clean) {
    c.lines.push_back("Check of " + name + ": no problems.");
    return c;
  }
  c.lines.push_back("Check of " + name + ": " + std::to_string(report.Total()) +
                    (report.Total() == 1 ? " problem:" : " problems:"));
  for (const ProblemKind kind : kKinds)
    if (const std::size_t n = report.Count(kind); n > 0) c.lines.push_back("  " + KindCount(kind, n));
  c.lines.push_back("To list them: " + command);
  return c;
}

WrittenFileCheck FinishWrittenFileCheck(CheckWhileWriting& check, const std::filesystem::path& file,
                                        FileKind kind) {
  try {
    return SummariseCheck(file, check.Finish(), kind, check.first());
  } catch (const std::exception& e) {
    WrittenFileCheck c;
    std::string name;
    for (const auto& f : check.first()) name += f.filename().string() + " and ";
    c.lines.push_back("Could not check " + name + file.filename().string() + ": " + e.what());
    return c;
  }
}

}  // namespace tally::check
