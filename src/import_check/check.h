#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import_check/company_books.h"
#include "import_file/import_file.h"
#include "text/more_of_kind.h"

namespace tally::check {

// The kinds of problem, in the order they are reported.
enum class ProblemKind {
  kUnbalanced,   // a voucher whose amounts do not sum to zero
  kUnknownName,  // a ledger, stock item, group or unit no master creates and Tally does not predefine
  kSameName,     // two masters of one kind whose names Tally takes as one
  kGstin,        // a GSTIN of the wrong pattern or check character
  kIncomplete,   // an empty name; a voucher without a date or without entries
  kInCompany,    // a master the company in Tally has already (told, not counted as a problem)
  kInTally,      // a voucher the company in Tally has already: sending it again books it twice
};
inline constexpr std::size_t kProblemKinds = 7;

// "Vouchers that do not balance"...: the heading of a kind in a report.
const char* KindHeading(ProblemKind kind);
// "vouchers that do not balance": the same in running text, with a count.
std::string KindCount(ProblemKind kind, std::size_t count);

struct Problem {
  ProblemKind kind;
  std::string subject;  // the voucher or master: "Sales INV/001 of 01-04-2026 (Transaction.xml line 14)"
  std::string detail;   // what is wrong, in words
};

// Hears of every problem as the check finds it, whatever the report keeps.
class ProblemListener {
 public:
  virtual ~ProblemListener() = default;
  virtual void OnProblem(const Problem& problem) = 0;
};

// Which rules to apply. A run checks the file it has just written with the
// rules that file answers on its own; the check command applies them all.
struct Rules {
  bool balance = true;
  bool names_known = true;
  bool same_names = true;
  bool gstins = true;
  bool complete = true;
  // Compared with what a company in Tally has (Check::Compare); the
  // vouchers of the files are kept for that.
  bool company = false;

  static Rules All() { return {}; }
  static Rules WithCompany() {
    Rules r;
    r.company = true;
    return r;
  }
  static Rules OwnFile() {
    Rules r;
    r.names_known = false;
    return r;
  }
};

struct CheckReport {
  std::vector<std::string> files;  // "out/Master.xml (43 masters, 0 vouchers)"
  std::size_t masters = 0, vouchers = 0;
  // The first kProblemsKept problems of each kind (text/more_of_kind.h), in the order of the
  // kinds; Count says how many there are.
  std::vector<Problem> problems;
  std::array<std::size_t, kProblemKinds> counts{};
  // What was read from the company in Tally, when the files were compared
  // with it: "Compared with \"Acme\" in Tally: 30 groups, ...".
  std::string company;
  std::string company_name;  // "Acme", when compared

  std::size_t Count(ProblemKind kind) const { return counts[static_cast<std::size_t>(kind)]; }
  // Every problem found, kept or not.
  std::size_t Total() const;
  // The problems, without the masters that the company has already.
  std::size_t Problems() const { return Total() - Count(ProblemKind::kInCompany); }
  bool Clean() const { return Problems() == 0; }
};

// The check, given the files one after another: all of them are checked
// together, the masters of every file counting as created for the names the
// others use.
class Check {
 public:
  // Every problem found goes to the listener, if there is one, as it is
  // found; the report keeps the first few of each kind.
  explicit Check(Rules rules = Rules::All(), ProblemListener* listener = nullptr);
  ~Check();
  Check(const Check&) = delete;
  Check& operator=(const Check&) = delete;

  // A file read whole.
  void Add(const import_file::ImportFile& file);
  // A file read a block at a time: what is held grows with the number of
  // names and problems, not with the size of the file. Throws
  // NotAnImportFile.
  void Scan(const std::filesystem::path& path);
  // A file handed over a block at a time, in order, as a run writes it (its
  // bytes as UTF-8): the same reading as Scan's, without reading the file.
  // Open names the file, Close ends it and checks its envelope; Feed and
  // Close throw NotAnImportFile.
  void Open(const std::filesystem::path& path);
  void Feed(std::string_view bytes);
  void Close();
  // The first and last day of the vouchers given so far; none without a
  // voucher of a valid date.
  std::optional<DateSpan> VoucherSpan() const;
  // With Rules::company: the files' masters and vouchers are compared with
  // what the company has. A name the company has is not missing; a master
  // it has is told as already in the company; a voucher it has as already
  // in Tally.
  void Compare(const CompanyBooks& books);
  CheckReport Finish();

 private:
  struct State;
  struct Reading;
  struct Written;
  std::unique_ptr<State> s_;
  std::unique_ptr<Written> written_;  // the file being handed over, between Open and Close
};

// Checks the masters and vouchers of the files together: the masters of
// every file count as created for the names the vouchers use.
CheckReport CheckImportFiles(const std::vector<const import_file::ImportFile*>& files, Rules rules = Rules::All());

}  // namespace tally::check
