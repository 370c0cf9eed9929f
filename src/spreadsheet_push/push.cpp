#include "spreadsheet_push/push.h"

#include <algorithm>
#include <optional>

#include "spreadsheet_push/requests.h"
#include "tally_link/tally_server.h"
#include "spreadsheet_push/workbook.h"
#include "tally_link/collection.h"
#include "text/number_text.h"

namespace tally {
namespace {

std::string Seconds(std::chrono::milliseconds t) {
  return PlainNumberText(static_cast<double>(t.count()) / 1000.0) + " s";
}

std::string Rows(std::size_t n) { return std::to_string(n) + (n == 1 ? " row" : " rows"); }

// Why a row whose item cells hold an error value (a formula that failed,
// #DIV/0!) is not sent - Tally would take the error's text for a name - or
// nothing for a row without one.
std::string ErrorValueOfItem(const Workbook& sheet, std::int16_t row) {
  static const char* const kCells[] = {"name (column 1)", "stock group (column 2)", "base unit (column 3)"};
  for (int column = 1; column <= 3; ++column)
    if (sheet.IsErrorValue(row, column))
      return std::string("not sent: its ") + kCells[column - 1] + " is the error value " +
             sheet.ValueText(row, column) + " of a formula; correct the formula in the workbook";
  return {};
}

}  // namespace

std::size_t PushReport::accepted() const {
  return static_cast<std::size_t>(
      std::count_if(rows.begin(), rows.end(), [](const PushedRow& r) { return r.accepted; }));
}

std::size_t PushReport::failed() const { return rows.size() - accepted(); }

PushReport PushWorkbook(const PushSettings& settings,
                        const std::function<void(const PushedRow&)>& on_row) {
  PushReport report;
  std::optional<Workbook> sheet;
  try {
    sheet.emplace(settings.workbook);
  } catch (const WorkbookError& e) {
    report.failure = e.what();
    return report;
  }
  std::optional<HttpClient> client;  // made for the first row, used for every row
  for (std::int16_t row = kFirstPushRow; row <= kLastPushRow; ++row) {
    report.stopped_at = row;
    PushedRow pushed;
    pushed.row = row;
    std::string request;
    std::string error_value;
    try {
      pushed.name = TrimmedValueText(*sheet, row, 1);
      error_value = ErrorValueOfItem(*sheet, row);
      request = BuildStockItemEnvelope(*sheet, row);
      if (!settings.company.empty()) request = NameCompanyInImport(request, settings.company);
    } catch (const WorkbookError& e) {
      report.failure = std::string(e.what()) + " (row " + std::to_string(row) + ")";
      return report;
    }
    if (!error_value.empty()) {
      pushed.answer = error_value;
      report.rows.push_back(pushed);
      if (on_row) on_row(report.rows.back());
      continue;
    }
    try {
      if (!client) client.emplace();
      const ImportVerdict verdict =
          JudgeImportReply(client->Post(settings.url, request, settings.timeout));
      pushed.accepted = verdict.accepted;
      pushed.answer = verdict.words;
    } catch (const HttpError& e) {
      report.failure =
          e.timed_out()
              ? "No answer from the Tally server at " + settings.url + " within " +
                    Seconds(settings.timeout) + " for row " + std::to_string(row) + ": " + e.what()
              : "Cannot send row " + std::to_string(row) + " to the Tally server at " +
                    settings.url + ": " + e.what();
      return report;
    }
    report.rows.push_back(pushed);
    if (on_row) on_row(report.rows.back());
  }
  report.stopped_at = 0;
  return report;
}

std::string PushSummary(const PushSettings& settings, const PushReport& report) {
  const std::string counts = std::to_string(report.accepted()) + " accepted, " +
                             std::to_string(report.failed()) + " failed.";
  if (report.complete()) return Rows(report.rows.size()) + " sent to " + settings.url + ": " + counts;
  if (report.rows.empty()) return "The push stopped before any row was sent.";
  return "The push stopped at row " + std::to_string(report.stopped_at) + "; " +
         Rows(report.rows.size()) + " sent to " + settings.url + " before it: " + counts;
}

}  // namespace tally
