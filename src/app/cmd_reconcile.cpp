/*
 * Compares the vouchers of the billing database, or of a written import file, with those of a
 * company in Tally, and gives the verdict as an exit status. Options are checked first; then the
 * span of days and the voucher types are fixed and the company is settled. FileVouchers fills a
 * MonthlyBook from the file, and ReadTallyVouchers takes that book together with the reconciler.
 * Finish comes after both readings, and its result goes to the console and, when asked for, to
 * WriteReport.
 */
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>

#include "app/cmd_daybook.h"
#include "app/cmd_reconcile.h"
#include "app/run_helpers.h"
#include "app/tally_options.h"
#include "app/progress.h"
#include "exports/daybook/date_checks.h"
#include "exports/daybook/daybook_run.h"
#include "import_file/names.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "reconcile/reconcile.h"
#include "text/ascii.h"

namespace tally::cli {
namespace {

// A folder of the run's own in the system's temporary folder, removed with
// what it holds when the run ends.
class ScratchFolder {
 public:
  ScratchFolder() : path_(platform::MakeScratchFolder("tallyimport-reconcile-")) {}
  ~ScratchFolder() {
    // The error code takes a failed removal in place of an exception, since one leaving a
    // destructor would end the program. What cannot be removed stays behind without a message.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would hold the same path, and the first of the two to be destroyed would remove the
  // folder under the other.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A day as Tally writes days: yyyymmdd.
std::string TallyDay(const std::chrono::year_month_day& d) {
  char text[48];  // room for any number, so that the compiler sees nothing cut off
  // Zeros fill each part to a fixed width, so 5 April 2024 gives "20240405" and comparing two such
  // texts compares the days.
  std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return text;
}

// Hands each voucher of an import file, of the span and types (by
// TallyNameKey), to the reconciler.
class FileVouchers final : public import_file::ImportSink {
 public:
  FileVouchers(reconcile::MonthlyBook& into, const DateSpan& span, const std::set<std::string>& types)
      : into_(into), span_(span), types_(types) {}
  void OnMaster(import_file::Master&&) override {}
  void OnVoucher(import_file::Voucher&& v) override {
    // Days are compared as yyyymmdd text with both ends of the span included: for a span from
    // "20240401", a voucher of "20240331" is left out and one of "20240401" is kept.
    if (!v.creates || v.date < span_.from || v.date > span_.to) return;
    // The marker is taken off before the key is made, because the set holds keys of the plain kind
    // names; both sides must go through TallyNameKey to meet.
    if (types_.count(import_file::TallyNameKey(import_file::WithoutReservedMarker(v.type))) == 0) return;
    into_.Add(reconcile::BookVoucherOf(v));
  }

 private:
  reconcile::MonthlyBook& into_;
  DateSpan span_;
  // Held by reference, as is the book: both must outlive the scan. In RunReconcile they are locals
  // declared before the sink.
  const std::set<std::string>& types_;
};

// The span of the vouchers a file holds.
class FileSpan final : public import_file::ImportSink {
 public:
  void OnMaster(import_file::Master&&) override {}
  void OnVoucher(import_file::Voucher&& v) override {
    // A date that is not eight characters long cannot be a yyyymmdd day and would spoil the text
    // comparison, so it does not widen the span. With no usable date in the file, span stays
    // empty.
    if (v.creates && v.date.size() == 8) Widen(span, v.date);
  }
  std::optional<DateSpan> span;
};

enum class ReportForm { kCsv, kHtml };

// The form of the report a file's name asks for.
ReportForm ReportFormOf(const std::string& file) {
  // Lower case lets "Books.HTM" count as HTML. A name with another extension, or with none, is
  // refused as bad usage.
  const std::string ext = AsciiLower(std::filesystem::path(file).extension().string());
  if (ext == ".csv") return ReportForm::kCsv;
  if (ext == ".html" || ext == ".htm") return ReportForm::kHtml;
  throw UsageError("--report writes a .csv or an .html file, not \"" + file + "\"");
}

// Writes the report; a CommandFailure when it cannot.
void WriteReport(const std::string& file, ReportForm form, const reconcile::Reconciliation& r) {
  // Binary mode keeps line ends as the writers put them on every platform; an existing file of
  // that name is emptied on opening.
  std::ofstream out(platform::PathFromUtf8(file), std::ios::binary | std::ios::trunc);
  if (out) {
    if (form == ReportForm::kCsv)
      reconcile::WriteReconciliationCsv(out, r);
    else
      reconcile::WriteReconciliationHtml(out, r);
    // Closing writes out what is still buffered and marks the stream failed if that does not work,
    // so the test below catches a late write error as well as a file that did not open.
    out.close();
  }
  if (!out) {
    const std::string why = std::strerror(errno);
    throw CommandFailure(kExitFailed, "cannot write the report " + file + ": " + why);
  }
}

}  // namespace

std::vector<OptionSpec> ReconcileOptions() {
  // The address and the timeouts given here are plain text: they repeat the values set in
  // RunReconcile and have to change together with them.
  std::vector<OptionSpec> specs = {
      {"--from", "DD/MM/YY", "the first day of the range, as `daybook` takes it"},
      {"--to", "DD/MM/YY", "the last day of the range, as `daybook` takes it"},
      {"--only", "KINDS", "the voucher kinds to compare, " + KindsOptionHelp()},
      {"--transactions", "FILE",
       "compare the vouchers of a written Transaction.xml in place of the database's (the range: "
       "--from and --to, else the file's days)"},
      {"--url", "URL", "the Tally server (default: http://localhost:9000)"},
      {"--timeout", "SECONDS", "how long to wait for each of Tally's answers (default: 120)"},
      {"--company", "NAME", "the company in Tally to compare with (default: the only one open)"},
      {"--read-each-record", "", "read each voucher's parts with queries of its own, as `daybook` does"},
      {"--report", "FILE",
       "also write the comparison to FILE: FILE.csv a row for each difference (UTF-8 with a byte "
       "order mark), FILE.html a page with the monthly totals and a chart"},
  };
  // The database options are taken over without --out, because the run puts its day-book file into
  // its own scratch folder.
  for (auto& o : DatabaseOptions())
    if (o.name != std::string("--out")) specs.push_back(o);
  return specs;
}

CommandHelp ReconcileHelp() {
  return {UsageLine("reconcile", "", ReconcileOptions(), {"--from", "--to"}) + "\n"
          "Compares the company's vouchers in Tally with the billing database, voucher by\n"
          "voucher. The database's vouchers of the range are read as `daybook` reads them\n"
          "(into a temporary file, removed at the end; --transactions compares a written\n"
          "file instead); the company's vouchers of the same range and types are read\n"
          "from Tally a month at a time, with their party, narration, ledgers and amounts,\n"
          "and stock items with quantity, rate and amount. Vouchers are matched by type,\n"
          "number and date, as `send` matches them, and listed: those in the database and\n"
          "not in Tally, those in Tally and not in the database (entered by hand, or\n"
          "deleted from the billing database), and those in both that differ, each field\n"
          "with both values (amounts to the paisa, names as Tally compares them). When\n"
          "anything differs, the totals of each month and voucher type and of each ledger\n"
          "follow, on each side, with their difference. Nothing is sent to the company.\n\n"
          "--report FILE.csv writes every difference as a row, for a spreadsheet;\n"
          "--report FILE.html a page to open in a browser: the verdict, the monthly totals\n"
          "side by side with a bar chart of each month's difference, and the lists.\n\n",
          "\nExit status: 0 the books agree, 1 they could not be compared (the database or\n"
          "Tally not reached, no company open, a reading that failed), 2 bad usage (dates\n"
          "refused, several companies open and none named, a file that is not an import\n"
          "file), 3 the books differ, every difference listed.\n"};
}

int RunReconcile(const Options& options) {
  const auto from = options.Get("--from"), to = options.Get("--to");
  const auto transactions = options.Get("--transactions");
  if (transactions && transactions->empty()) throw UsageError("--transactions needs a file");
  // A database run needs both dates. With --transactions both may be left out, but one without the
  // other is refused by the third test.
  if (!transactions && !from) throw UsageError("reconcile needs --from DD/MM/YY");
  if (!transactions && !to) throw UsageError("reconcile needs --to DD/MM/YY");
  if (from.has_value() != to.has_value()) throw UsageError(from ? "--from needs --to" : "--to needs --from");
  if (transactions && options.Has("--connect")) throw UsageError("--transactions and --connect name two books: give one");
  const DayBookKinds kinds = KindsOption(options);
  Settings settings = SettingsFrom(options);
  if (options.Has("--read-each-record")) settings.record_reading = RecordReading::kEachRecord;
  std::string url = "http://localhost:9000";
  if (auto v = options.Get("--url")) {
    if (v->empty()) throw UsageError("--url needs a URL");
    url = *v;
  }
  std::chrono::milliseconds timeout = std::chrono::seconds(120);
  if (auto v = options.Get("--timeout")) timeout = std::chrono::seconds(ParseWholeNumber("--timeout", *v, 1, 86400));
  const auto asked = CompanyOption(options);
  const auto report_file = options.Get("--report");
  if (report_file && report_file->empty()) throw UsageError("--report needs a file");
  // The form is settled here, long before the report is written, so that a wrong extension ends
  // the run before any reading. Without --report the kCsv is just a filler that nothing reads.
  const ReportForm report_form = report_file ? ReportFormOf(*report_file) : ReportForm::kCsv;

  // Two forms of the same days: range is what the day-book run takes, span is the text form for
  // filtering and for Tally. range stays empty when no dates are given, which the checks above
  // allow only with --transactions, so the database branch can rely on it.
  std::optional<DayRange> range;
  std::optional<DateSpan> span;
  if (from) {
    range.emplace(RangeOption(settings, *from, *to));
    span = DateSpan{TallyDay(range->first()), TallyDay(range->last())};
  }
  // Without dates, a first pass over the file finds its earliest and latest voucher day. The file
  // is scanned again later to fill the book, since the filter there needs the finished span.
  if (transactions && !span) {
    FileSpan s;
    try {
      import_file::ScanImportFile(platform::PathFromUtf8(*transactions), s);
    } catch (const import_file::NotAnImportFile& e) {
      std::cerr << "tallyimport reconcile: " << e.what() << "\n";
      return kExitUsage;
    }
    if (!s.span) {
      std::cerr << "tallyimport reconcile: " << *transactions
                << " holds no voucher with a date: name the range with --from and --to\n";
      return kExitUsage;
    }
    span = s.span;
  }
  // The same kinds drive the day-book run, the filter on the file and the reading from Tally, so a
  // kind left out by --only is missing on both sides and does not show as a difference.
  std::set<std::string> types;
  for (const DayBookKind& k : kDayBookKinds)
    if (kinds.Has(k.kind)) types.insert(import_file::TallyNameKey(k.name));

  TallyLink link(url, timeout);
  // The company is settled before the database is read, so a failure here ends the run before the
  // longer work.
  const std::string company = CompanyForRun(link, asked);
  reconcile::Reconciler reconciler(company, *span);

  // The database's book: the day-book run's own reading, into a file of
  // the run's own, read as any import file; its vouchers kept beside it a
  // month at a time.
  const ScratchFolder scratch;
  // Declared after scratch, so the book is destroyed first and the folder that holds its data is
  // removed after it.
  reconcile::MonthlyBook book(scratch.path() / "vouchers");
  std::filesystem::path file = transactions ? platform::PathFromUtf8(*transactions) : std::filesystem::path();
  if (!transactions) {
    // The export writes where out_dir points; setting it here keeps the temporary file out of the
    // user's output folder. The session ends with this block, before freed memory is handed back.
    settings.out_dir = scratch.path();
    ExportSession session(settings);
    TerminalProgress progress(stderr, platform::IsTerminal(stderr));
    const RunReport report = ExportDayBook(session, DayBookRequest{*range, kinds}, progress);
    progress.Finish();
    // Without a written file there is nothing to compare, and going on would make each voucher in
    // Tally look like one the database lacks.
    if (!report.written) {
      std::cerr << "tallyimport reconcile: cannot read the database's vouchers: " << report.failure << "\n";
      return kExitFailed;
    }
    // Problems in the reading do not stop the comparison, but they are announced because a record
    // that was not read can show up as a difference.
    if (!report.problems.empty())
      std::cout << "The reading of the database met " << report.problems_met
                << (report.problems_met == 1 ? " problem" : " problems")
                << " (`tallyimport daybook` lists them); the comparison is of what was read.\n";
    file = report.file;
  }
  // What the run's reading thread freed goes back to the system before the
  // comparison takes its own.
  platform::ReturnFreedMemory();
  try {
    FileVouchers sink(book, *span, types);
    import_file::ScanImportFile(file, sink);
  } catch (const import_file::NotAnImportFile& e) {
    std::cerr << "tallyimport reconcile: " << e.what() << "\n";
    // The same error has two meanings: a file the user named is bad usage (2), while one that the
    // run wrote itself is a failed run (1).
    return transactions ? kExitUsage : kExitFailed;
  }
  // The vouchers are in the book by now, so the temporary file can go early and free its disk
  // space. A file given with --transactions belongs to the user and is left alone.
  if (!transactions) std::filesystem::remove(file);

  try {
    reconcile::ReadTallyVouchers(link, company, *span, types, book, reconciler);
  } catch (const HttpError& e) {
    std::cerr << "tallyimport reconcile: cannot read the vouchers of \"" << company << "\" from Tally at " << url
              << ": " << e.what() << "\n";
    return kExitFailed;
  } catch (const TallyRefusal& e) {
    std::cerr << "tallyimport reconcile: " << e.what() << "\n";
    return kExitFailed;
  } catch (const std::runtime_error& e) {
    // Handlers are tried in order, so this broad one has to stay below the two specific ones.
    std::cerr << "tallyimport reconcile: " << e.what() << "\n";
    return kExitFailed;
  }
  const reconcile::Reconciliation result = reconciler.Finish();
  reconcile::PrintReconciliation(std::cout, result);
  // The comparison is already printed at this point, so a report that cannot be written does not
  // lose it. WriteReport then throws, and the status becomes 1 whether the books agree or not.
  if (report_file) {
    WriteReport(*report_file, report_form, result);
    std::cout << "Wrote " << *report_file << "\n";
  }
  return result.Agree() ? kExitOk : kExitFound;
}

}  // namespace tally::cli
