#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tally {

// What the user may set for the spreadsheet push.
struct PushSettings {
  std::filesystem::path workbook = "import_ITEM.xls";  // in the current folder
  std::string url = "http://localhost:9000";           // the Tally server
  std::chrono::milliseconds timeout = std::chrono::seconds(30);  // for each row's answer
  std::string company = {};  // named in every request; empty: Tally's active company
};

// The rows pushed, first and last, as the sheet counts them.
inline constexpr std::int16_t kFirstPushRow = 2;
inline constexpr std::int16_t kLastPushRow = 50;
// How far past the last row pushed the rows that hold data are looked for.
inline constexpr std::int32_t kLastRowLookedAt = 10000;

// One row and what the server made of it.
struct PushedRow {
  std::int16_t row = 0;
  std::string name;  // the item's name as the sheet holds it, blanks trimmed
  bool accepted = false;
  std::string answer;  // what the server answered: its counts, or its own words of refusal
};

struct PushReport {
  // Every row of 2 to 50 that holds something, in order: answered by the
  // server, or not sent with the reason as its answer.
  std::vector<PushedRow> rows;
  // Rows of 2 to 50 whose three cells are all empty: not sent.
  std::size_t skipped = 0;
  // Rows after 50 that hold something in their first three cells: never
  // sent. Looked for up to row kLastRowLookedAt.
  std::vector<std::int32_t> after_last;
  std::uint32_t sheet_rows = 0;  // the sheet's last row
  // What ended the push before its last row, naming the workbook or the URL
  // and the reason; empty when every row was sent and answered.
  std::string failure;
  // The failure in two parts, when the server ended it: the plain words
  // (failure without the library's words) and the HTTP library's own words.
  std::string failure_words;
  std::string failure_cause;
  std::int16_t stopped_at = 0;  // the row being read or sent then; 0 when the workbook failed
  bool unreachable = false;     // what ended it: the server could not be reached at all
  // What ended it: the row stopped at was sent, and no answer that could be
  // read came (Tally may have taken it).
  bool stopped_row_sent = false;
  // What ended it: the one who started it asked it to stop.
  bool stopped_on_request = false;

  bool complete() const { return failure.empty(); }
  std::size_t accepted() const;
  std::size_t failed() const;
  bool all_accepted() const { return complete() && failed() == 0; }
};

// The spreadsheet push: opens the workbook and sends rows 2 to 50 of its
// first sheet, each as one stock item in one request envelope, to the Tally
// server, one after the other, waiting for each answer before reading the
// next row. A row whose three cells are all empty is skipped; a row that
// has no name while its other cells are filled in ("row 7: no name": a
// formula without a stored value) or that holds an error value is not sent
// and counts as failed. The rows after 50 that hold data are looked for and
// listed, never sent. A row that the
// server refuses is counted as failed and the push goes on; a workbook that
// cannot be read, or a server that cannot be reached or gives no answer in
// time, ends the push, and the rows answered before stay in the report.
// on_row, when given, hears of each row as soon as it is answered. stop,
// when given, is looked at before each row is read: once it is true the
// push ends there, the rows answered before kept.
PushReport PushWorkbook(const PushSettings& settings,
                        const std::function<void(const PushedRow&)>& on_row = {},
                        const std::atomic<bool>* stop = nullptr);

// The rows that failed, as a sentence: "Rows 3, 5 and 7 failed."; empty when
// none did.
std::string FailedRowsText(const PushReport& report);

// A row's line: `Row 3 "Bolt": created 1`, `Row 4 "Nut": FAILED: Tally's
// words`, `Row 7: no name; not sent: ...`.
std::string PushedRowText(const PushedRow& row);

// The push's closing sentence: "49 rows sent to URL: 48 accepted, 1 failed.",
// followed by the empty rows skipped and the rows after 50 not sent, when
// there are any.
std::string PushSummary(const PushSettings& settings, const PushReport& report);

// The rows after 50 that hold data, as a sentence: "Rows 51-55 and 60 hold
// data but were not sent: only rows 2 to 50 are pushed."; empty when there
// are none.
std::string RowsAfterLastText(const PushReport& report);

}  // namespace tally
