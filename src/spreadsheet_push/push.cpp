/*
 * Pushes the item rows of a workbook to the Tally server one at a time and puts the outcome into
 * words. The workbook is opened once; each row is then checked, built into a request, posted and
 * judged before the next is touched. A row that is refused or held back is recorded and the loop
 * goes on, while a workbook or HTTP error, or a request to stop, fills in the failure and returns
 * the report as it stands. The text functions at the end work from that report alone, or from it
 * and the settings, and send nothing.
 */
#include "spreadsheet_push/push.h"

#include <algorithm>
#include <optional>

#include "spreadsheet_push/cell_text.h"
#include "spreadsheet_push/requests.h"
#include "tally_link/tally_reply.h"
#include "spreadsheet_push/workbook.h"
#include "tally_link/collection.h"
#include "text/number_text.h"

namespace tally {
namespace {

// Dividing by 1000.0 and not 1000 keeps the fraction: 1500 ms is 1.5 seconds.
std::string Seconds(std::chrono::milliseconds t) {
  return PlainNumberText(static_cast<double>(t.count()) / 1000.0) + " s";
}

std::string Rows(std::size_t n) { return std::to_string(n) + (n == 1 ? " row" : " rows"); }

// The item cells of a row, as a row's line names them.
const char* const kItemCells[] = {"name (column 1)", "stock group (column 2)", "base unit (column 3)"};

// Why a row whose item cells hold an error value (a formula that failed,
// #DIV/0!) is not sent - Tally would take the error's text for a name - or
// nothing for a row without one.
std::string ErrorValueOfItem(const Workbook& sheet, std::int16_t row) {
  // Columns count from 1 and kItemCells from 0, hence the column - 1. The first bad cell from the
  // left is the one named.
  for (int column = 1; column <= 3; ++column)
    if (sheet.IsErrorValue(row, column))
      return std::string("not sent: its ") + kItemCells[column - 1] + " is the error value " +
             sheet.ValueText(row, column) + " of a formula; correct the formula in the workbook";
  return {};
}

// Why a row is not sent although it holds something, or nothing to send it:
// an error value in its item cells, a formula's 0 there, or no name beside
// a stock group or a base unit.
std::string NotSentBecause(const Workbook& sheet, std::int16_t row, const std::string& name) {
  if (std::string error = ErrorValueOfItem(sheet, row); !error.empty()) return error;
  // Comes before the test for a name, so that a name cell holding a formula's 0 gets the advice on
  // saving and is not sent as an item called 0.
  for (int column = 1; column <= 3; ++column)
    if (sheet.IsZeroFormula(row, column))
      return std::string("not sent: its ") + kItemCells[column - 1] +
             " is a formula whose stored result is the number 0, which is what LibreOffice keeps of a "
             "formula that gives a text when it saves .xls; save the workbook as .xlsx or .ods, or type the "
             "text in place of the formula";
  // The caller has already passed over empty rows, so a missing name here means that another cell
  // holds something.
  if (name.empty())
    return "no name; not sent: its name cell (column 1) is empty while its other cells are "
           "not (a formula without a stored value?)";
  return {};
}

// Why a row is not sent when an item cell is longer than any name Tally
// keeps (its text is then not the cell's), or nothing.
std::string TooLongCell(const Workbook& sheet, std::int16_t row) {
  for (int column = 1; column <= 3; ++column)
    if (sheet.IsTooLong(row, column))
      return std::string("the ") + kItemCells[column - 1] + " is longer than " + std::to_string(cell_text::kLongestText) +
             " bytes, longer than any name Tally keeps; not sent: shorten it in the workbook";
  return {};
}

// An error value or an overlong cell counts as content even if its text is blank, so such a row is
// reported and not silently skipped.
bool RowIsEmpty(const Workbook& sheet, std::int32_t row) {
  for (int column = 1; column <= 3; ++column)
    if (sheet.IsErrorValue(row, column) || sheet.IsTooLong(row, column) ||
        !TrimmedValueText(sheet, static_cast<std::int16_t>(row), column).empty())
      return false;
  return true;
}

}  // namespace

std::size_t PushReport::accepted() const {
  return static_cast<std::size_t>(
      std::count_if(rows.begin(), rows.end(), [](const PushedRow& r) { return r.accepted; }));
}

// Rows held back are in rows with accepted false, so they count as failed; skipped rows are not in
// it and count as neither.
std::size_t PushReport::failed() const { return rows.size() - accepted(); }

PushReport PushWorkbook(const PushSettings& settings,
                        const std::function<void(const PushedRow&)>& on_row, const std::atomic<bool>* stop) {
  PushReport report;
  std::optional<Workbook> sheet;
  try {
    // The item cells (columns 1 to 3) of the rows pushed are read; those of
    // the rows after them only looked at, for the rows that hold data.
    sheet.emplace(settings.workbook, Workbook::kRows, 3, kLastRowLookedAt, 3);
    report.sheet_rows = sheet->sheet_rows();
    report.after_last = sheet->rows_with_data();
  } catch (const WorkbookError& e) {
    // stopped_at is still 0 here, which tells a workbook that failed to open from a failure at a
    // row.
    report.failure = e.what();
    return report;
  }
  std::optional<HttpClient> client;  // made for the first row, used for every row
  for (std::int16_t row = kFirstPushRow; row <= kLastPushRow; ++row) {
    // Set before anything can go wrong with the row, so each early return below leaves the right
    // number in the report.
    report.stopped_at = row;
    // Looked at only between rows: a request already posted is waited for, so its outcome is
    // known.
    if (stop != nullptr && stop->load()) {
      report.stopped_on_request = true;
      report.failure = "The push was stopped on request before row " + std::to_string(row) + ".";
      return report;
    }
    PushedRow pushed;
    pushed.row = row;
    std::string request;
    std::string not_sent;
    try {
      // Skipped rows are only counted; on_row does not hear of them.
      if (RowIsEmpty(*sheet, row)) {
        ++report.skipped;
        continue;
      }
      not_sent = TooLongCell(*sheet, row);
      // When another cell is too long the name is still shown in the report, but a name that is
      // itself too long is left out, as its text is not the cell's.
      if (not_sent.empty() || !sheet->IsTooLong(row, 1)) pushed.name = TrimmedValueText(*sheet, row, 1);
      if (not_sent.empty()) not_sent = NotSentBecause(*sheet, row, pushed.name);
      // Built inside the try because it reads cells again. For a row held back the result is
      // simply dropped below.
      request = BuildStockItemEnvelope(*sheet, row);
      if (!settings.company.empty()) request = NameCompanyInImport(request, settings.company);
    } catch (const WorkbookError& e) {
      report.failure = std::string(e.what()) + " (row " + std::to_string(row) + ")";
      return report;
    }
    // Recorded like a refusal, with the reason as its answer, and the push goes on.
    if (!not_sent.empty()) {
      pushed.answer = not_sent;
      report.rows.push_back(pushed);
      if (on_row) on_row(report.rows.back());
      continue;
    }
    try {
      if (!client) client.emplace();
      // A refusal by the server comes back as a verdict and not as an exception, so it does not
      // end the loop.
      const ImportVerdict verdict =
          JudgeImportReply(client->Post(settings.url, request, settings.timeout, Effect::kChanges));
      pushed.accepted = verdict.accepted;
      pushed.answer = verdict.words;
    } catch (const HttpError& e) {
      // The two flags are opposites drawn from one question. If the row may have arrived, sending
      // it again could enter it twice, so PushSummary() warns to look in Tally first.
      report.unreachable = !e.may_have_arrived();
      report.stopped_row_sent = e.may_have_arrived();
      const std::string at = "the Tally server at " + settings.url;
      const std::string r = std::to_string(row);
      std::string& words = report.failure_words;
      // Each case gives the opening words only; the library's own words follow after a colon and
      // complete the sentence.
      switch (e.kind()) {
        case HttpError::Kind::kTimedOut:
          words = "No answer from " + at + " within " + Seconds(settings.timeout) + " for row " + r;
          break;
        case HttpError::Kind::kTooLarge:
          words = "The Tally server at " + settings.url + " answered row " + r;
          break;
        case HttpError::Kind::kNoAnswer:
          words = "Row " + r + " was sent to " + at + " and got no answer";
          break;
        case HttpError::Kind::kNotSent:
          words = "Cannot send row " + r + " to " + at;
          break;
      }
      report.failure_cause = e.what();
      report.failure = words + ": " + report.failure_cause;
      return report;
    }
    report.rows.push_back(pushed);
    if (on_row) on_row(report.rows.back());
  }
  // The loop ran to its end, so no row is named as the one it stopped at.
  report.stopped_at = 0;
  return report;
}

std::string PushedRowText(const PushedRow& row) {
  std::string s = "Row " + std::to_string(row.row);
  if (!row.name.empty()) s += " \"" + row.name + "\"";
  s += ": ";
  // A row without a name gets no FAILED mark, as its answer already begins with what is wrong,
  // such as "no name; not sent".
  if (!row.accepted && !row.name.empty()) s += "FAILED: ";
  return s + row.answer;
}

std::string PushSummary(const PushSettings& settings, const PushReport& report) {
  const std::string counts = std::to_string(report.accepted()) + " accepted, " +
                             std::to_string(report.failed()) + " failed.";
  std::string s;
  const std::string before = Rows(report.rows.size()) + " sent to " + settings.url + " before it: " + counts;
  // The order matters: stopped_row_sent is tested before the empty list, or a doubtful first row
  // would be reported as "before any row was sent".
  if (report.complete())
    s = Rows(report.rows.size()) + " sent to " + settings.url + ": " + counts;
  else if (report.stopped_row_sent)
    s = "The push stopped at row " + std::to_string(report.stopped_at) +
        ": it was sent but no answer was read, so Tally may have taken it; look in Tally before pushing it "
        "again. " +
        (report.rows.empty() ? std::string("No row was sent before it.") : before);
  else if (report.rows.empty())
    s = "The push stopped before any row was sent.";
  else
    s = "The push stopped at row " + std::to_string(report.stopped_at) + "; " + before;
  if (report.skipped > 0)
    s += " " + std::string(report.skipped == 1 ? "1 empty row" : std::to_string(report.skipped) + " empty rows") +
         " skipped.";
  if (const std::string after = RowsAfterLastText(report); !after.empty()) s += " " + after;
  return s;
}

std::string FailedRowsText(const PushReport& report) {
  std::vector<std::int16_t> failed;
  for (const auto& r : report.rows)
    if (!r.accepted) failed.push_back(r.row);
  if (failed.empty()) return {};
  std::string list;
  // The last number is joined by "and", those between by commas: 3, 5, 7 give "3, 5 and 7", and
  // two rows give "3 and 5".
  for (std::size_t i = 0; i < failed.size(); ++i)
    list += (i == 0 ? "" : i + 1 == failed.size() ? " and " : ", ") + std::to_string(failed[i]);
  return std::string(failed.size() == 1 ? "Row " : "Rows ") + list + " failed.";
}

std::string RowsAfterLastText(const PushReport& report) {
  if (report.after_last.empty()) return {};
  // Runs of rows one after another as "51-55".
  std::vector<std::string> runs;
  // Needs the rows ascending and without duplicates, as ReadFirstSheet() leaves them. For 51, 52,
  // 53, 60 the first pass moves j to 53 and adds "51-53", then i starts at 60, which stands alone.
  for (std::size_t i = 0; i < report.after_last.size();) {
    std::size_t j = i;
    while (j + 1 < report.after_last.size() && report.after_last[j + 1] == report.after_last[j] + 1) ++j;
    runs.push_back(j == i ? std::to_string(report.after_last[i])
                          : std::to_string(report.after_last[i]) + "-" + std::to_string(report.after_last[j]));
    i = j + 1;
  }
  std::string list;
  for (std::size_t i = 0; i < runs.size(); ++i)
    list += (i == 0 ? "" : i + 1 == runs.size() ? " and " : ", ") + runs[i];
  // Counts rows and not runs, so the single run "51-55" still takes the plural.
  const bool one = report.after_last.size() == 1;
  std::string s = std::string(one ? "Row " : "Rows ") + list + (one ? " holds" : " hold") +
                  " data but " + (one ? "was" : "were") + " not sent: only rows " + std::to_string(kFirstPushRow) +
                  " to " + std::to_string(kLastPushRow) + " are pushed.";
  if (report.sheet_rows > static_cast<std::uint32_t>(kLastRowLookedAt))
    s += " The sheet goes on to row " + std::to_string(report.sheet_rows) + "; rows after " +
         std::to_string(kLastRowLookedAt) + " were not looked at.";
  return s;
}

}  // namespace tally
