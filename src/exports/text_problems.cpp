#include "exports/text_problems.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "text/more_of_kind.h"
#include "text/utf.h"

namespace tally {
namespace {

// The rows of one text that are named, however many hold it.
constexpr std::size_t kRowsNamed = 5;
static_assert(kRowsNamed <= kProblemsKept, "the report keeps every row named of a text");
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

// A text that holds characters XML cannot hold, which the file has without
// them: names those characters, each once, the first few.
std::string Unwritable(std::string_view bytes) {
  constexpr std::size_t kNamed = 8;
  std::vector<char32_t> found;
  bool more = false;
  for (std::size_t i = 0; i < bytes.size();) {
    const char32_t cp = NextCharacter(bytes, i);
    if (IsXmlCharacter(cp) || std::find(found.begin(), found.end(), cp) != found.end()) continue;
    if (found.size() == kNamed) {
      more = true;
      break;
    }
    found.push_back(cp);
  }
  std::string named;
  for (const char32_t cp : found) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    named += (named.empty() ? "" : ", ") + std::string(buf);
  }
  if (more) named += ", ...";
  return found.size() == 1 && !more ? " holds a character that XML cannot carry (" + named +
                                          "); the file has the text without it"
                                    : " holds characters that XML cannot carry (" + named +
                                          "); the file has the text without them";
}

// Reports the texts taken, each with the rows that hold it: found(bytes)
// says what is wrong with the text and what the file has of it; one_is and
// many_are say it of those only counted ("is not UTF-8", "are not UTF-8").
void ReportTexts(db::Connection& c, StepWriter& w, const db::NotedTexts::Taken& taken,
                 const std::function<std::string(std::string_view)>& found, std::string_view one_is,
                 std::string_view many_are) {
  for (const db::NotedText& t : taken.kept) {
    db::RowsHolding rows{t.column, {}};
    try {
      rows = db::FindRowsHolding(c, t, kRowsNamed);
    } catch (const db::Error& e) {
      if (IsConnectionLost(e)) throw;
    }
    const std::string where =
        t.table.empty() ? "the query's column " + t.result_column : t.table + "." + rows.column;
    const std::string said = found(t.bytes);
    // A text read under two names of the query ("custtype", "parent") is
    // one text of the table. Each text is a kind of its own: what is said
    // of it is bounded already, by kRowsNamed.
    if (rows.keys.empty()) w.ReportOnce(where + said, where + said);
    for (const auto& key : rows.keys) w.ReportOnce(where + " of " + key + said, where + said);
  }
  for (const auto& [where, count] : taken.more)
    w.Problem(std::to_string(count) + " more " + (count == 1 ? "text" : "texts") + " of " + where +
              " " + std::string(count == 1 ? one_is : many_are) + " (the first " +
              std::to_string(db::NotedTexts::kKept) + " are named)");
}

}  // namespace

void ForgetNotedTexts(db::Connection& c) {
  if (db::NotedTexts* texts = c.non_utf8_texts()) texts->Take();
  c.unwritable_texts()->Take();
}

void ReportTextProblems(db::Connection& c, StepWriter& w) {
  db::NotedTexts* texts = c.non_utf8_texts();
  const db::NotedTexts::Taken invalid =
      texts != nullptr ? texts->Take() : db::NotedTexts::Taken{};
  const db::NotedTexts::Taken unwritable = c.unwritable_texts()->Take();
  if (invalid.kept.empty() && unwritable.kept.empty() && w.left_out().empty()) return;
  w.SetPlace("");
  ReportTexts(
      c, w, invalid, [](std::string_view bytes) { return " is not UTF-8: " + Found(bytes); },
      "is not UTF-8", "are not UTF-8");
  // The texts read that the file has without some character: a text that
  // was read but not written lost nothing. Those the reading did not keep
  // are counted.
  db::NotedTexts::Taken written;
  for (const db::NotedText& t : unwritable.kept)
    if (w.left_out().contains(t.bytes)) written.kept.push_back(t);
  ReportTexts(c, w, written, Unwritable, "", "");
  std::int64_t more = 0;
  for (const std::string& text : w.left_out())
    if (std::none_of(written.kept.begin(), written.kept.end(),
                     [&](const db::NotedText& t) { return t.bytes == text; }))
      ++more;
  if (more > 0)
    w.Problem(std::to_string(more) + " more " + (more == 1 ? "text was" : "texts were") +
              " written without characters that XML cannot carry (the first " +
              std::to_string(db::NotedTexts::kKept) + " read are named)");
  // The keys read for the problems are not the run's.
  if (texts != nullptr) texts->Take();
  c.unwritable_texts()->Take();
}

}  // namespace tally
