#include "exports/invalid_texts.h"

#include "text/utf.h"

namespace tally {
namespace {

// The rows of one text that are named, however many hold it.
constexpr std::size_t kRowsNamed = 5;
// The bytes of a longer text that are shown: some before its first byte
// that is not UTF-8, and that byte and some after it.
constexpr std::size_t kShownWhole = 32, kShownBefore = 8, kShown = 16;

// What was found: the bytes of a short text and what they were read as; a
// part of a longer one about its first byte that is not UTF-8.
std::string Found(std::string_view bytes) {
  if (bytes.size() <= kShownWhole) {
    std::string read;
    for (std::size_t i = 0; i < bytes.size();) AppendUtf8(read, NextCharacter(bytes, i));
    return "its bytes " + HexBytes(bytes, " ") + " were read as \"" + read + "\"";
  }
  std::size_t first = 0;
  for (bool well_formed = true; first < bytes.size();) {
    const std::size_t at = first;
    NextCharacter(bytes, first, well_formed);
    if (!well_formed) {
      first = at;
      break;
    }
  }
  const std::size_t from = first > kShownBefore ? first - kShownBefore : 0;
  const std::size_t to = std::min(bytes.size(), from + kShown);
  return "its bytes " + std::to_string(from + 1) + " to " + std::to_string(to) + " of " +
         std::to_string(bytes.size()) + " are " + HexBytes(bytes.substr(from, to - from), " ");
}

}  // namespace

void ForgetInvalidTexts(db::Connection& c) {
  if (db::InvalidTexts* texts = c.invalid_texts()) texts->Take();
}

void ReportInvalidTexts(db::Connection& c, StepWriter& w) {
  db::InvalidTexts* texts = c.invalid_texts();
  if (texts == nullptr) return;
  const db::InvalidTexts::Taken taken = texts->Take();
  if (taken.kept.empty()) return;
  w.SetPlace("");
  for (const db::InvalidText& t : taken.kept) {
    db::RowsHolding rows{t.column, {}};
    try {
      rows = db::FindRowsHolding(c, t, kRowsNamed);
    } catch (const db::Error& e) {
      if (IsConnectionLost(e)) throw;
    }
    const std::string where =
        t.table.empty() ? "the query's column " + t.result_column : t.table + "." + rows.column;
    const std::string found = " is not UTF-8: " + Found(t.bytes);
    // A text read under two names of the query ("custtype", "parent") is
    // one text of the table.
    if (rows.keys.empty()) w.ReportOnce(where + found);
    for (const auto& key : rows.keys) w.ReportOnce(where + " of " + key + found);
  }
  for (const auto& [where, count] : taken.more)
    w.Problem(std::to_string(count) + " more " + (count == 1 ? "text" : "texts") + " of " + where +
              (count == 1 ? " is" : " are") + " not UTF-8 (the first " +
              std::to_string(db::InvalidTexts::kKept) + " are named)");
  // The keys read for the problems are not the run's.
  texts->Take();
}

}  // namespace tally
