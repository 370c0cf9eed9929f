#pragma once

// The line-by-line writing of the runs. Every line of a line table is one
// step: a line that needs a Null value taken as text is left out, and the
// run goes on with the next line. A column that the row does not have is a
// fault of the database, not of one row: it ends the run (RunFailure), as a
// failed write does, since a file with a hole in it must not replace the old
// one.

#include <cassert>
#include <set>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "exports/run_report.h"
#include "source_db/database.h"
#include "xml_output/output_file.h"
#include "text/xml_text.h"

namespace tally {

// What leaves a file incomplete whatever the row: a query that cannot be
// run, a column that is not there, rows that stop coming. The run ends, and
// the previous file stays as it was; what() names the section and says what
// the driver said.
class RunFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Pieces of a line built with StepWriter::Step(pieces...): each is appended
// to the line in turn, with no text made for it on the way. Besides fixed
// texts (anything a std::string_view takes):
//   TextOf{rs, "col"}     the column taken as text: fails for a Null
//   JoinedOf{rs, "col"}   the column joined: a Null is the empty text
//   NegatedOf{rs, "col"}  the column multiplied by minus one (see Negated)
//   DateOf{rs, "col"}     the date column as yyyymmdd (see DateText)
//   QuantityOf{rs, "col"} the number with three decimals, "0.000"; the
//                         empty text for a Null or a cell with no number
//   Escape(piece)         the piece passed through EscapeXmlText (see
//                         StepWriter::Escape)
struct TextOf { const db::RowView& rs; std::string_view column; };
struct JoinedOf { const db::RowView& rs; std::string_view column; };
struct NegatedOf { const db::RowView& rs; std::string_view column; };
struct DateOf { const db::RowView& rs; std::string_view column; };
struct QuantityOf { const db::RowView& rs; std::string_view column; };
template <class Piece>
struct Escaped { Piece piece; };

template <class P>
concept ColumnPiece = std::is_same_v<P, TextOf> || std::is_same_v<P, JoinedOf>;
template <ColumnPiece P>
Escaped<P> Escape(const P& piece) { return {piece}; }

// Each appends its piece to the line; false when the piece has no text, so
// that the line is left out (a Null taken as text, a date or an amount that
// is not there): a line of a table often lacks one, and a thrown NullValue
// would cost more than the line.
inline bool AppendPiece(std::string& line, std::string_view text) {
  line += text;
  return true;
}
// A fixed text of the table (a string literal), its length known without
// counting it.
template <std::size_t N>
bool AppendPiece(std::string& line, const char (&text)[N]) {
  assert(text[N - 1] == '\0');
  line.append(text, N - 1);
  return true;
}
bool AppendPiece(std::string& line, const TextOf& piece);
bool AppendPiece(std::string& line, const JoinedOf& piece);
bool AppendPiece(std::string& line, const NegatedOf& piece);
bool AppendPiece(std::string& line, const DateOf& piece);
bool AppendPiece(std::string& line, const QuantityOf& piece);

class StepWriter {
 public:
  StepWriter(LineSink& out, RunReport& report) : out_(out), report_(report) {}

  // The section or kind being written, named in the problems reported.
  void SetPlace(std::string place) { place_ = std::move(place); }
  const std::string& place() const { return place_; }

  // A line of fixed text.
  void Line(std::string_view text) { out_.WriteLine(text); }

  // A line built by a function, for a value that is worked out rather than
  // taken from a column (the pieces below are the way for columns); left
  // out when building it fails.
  template <class Build>
  void Step(Build&& build) {
    std::string line;
    try {
      line = build();
    } catch (const db::NullValue&) {
      return;
    } catch (const db::MissingColumn& e) {
      Fail(e.what());
    }
    out_.WriteLine(line);
  }

  // A line joined from two or more pieces (see above); left out, as a step,
  // when a piece fails.
  template <class First, class Second, class... Rest>
  void Step(const First& first, const Second& second, const Rest&... rest) {
    line_.clear();
    try {
      if (!(Append(first) && Append(second) && (Append(rest) && ...))) return;
    } catch (const db::NullValue&) {
      return;
    } catch (const db::MissingColumn& e) {
      Fail(e.what());
    }
    out_.WriteLine(line_);
  }

  // A text escaped for the file (EscapeXmlText). A text that holds a
  // character XML cannot carry is written without it, and kept: see
  // left_out().
  std::string Escape(std::string_view text);
  // The texts that the file has without some character they held.
  const std::set<std::string, std::less<>>& left_out() const { return left_out_; }

  // A problem of the run, reported at its end.
  // A problem of the run; its kind is the place in the program that says it.
  void Problem(const std::string& message, std::source_location kind = std::source_location::current());
  // A problem of the kind named, once for each place and message.
  void ReportOnce(const std::string& message, const std::string& kind);
  // Ends the run: throws RunFailure with the message, in the place's words.
  [[noreturn]] void Fail(const std::string& message) const;

  RunReport& report() { return report_; }

 private:
  // A piece appended to the line; the escaped ones keep what they leave out.
  template <class Piece>
  bool Append(const Piece& piece) {
    return AppendPiece(line_, piece);
  }
  bool Append(const Escaped<TextOf>& piece);
  bool Append(const Escaped<JoinedOf>& piece);
  void AppendEscaped(const db::Value& v);

  LineSink& out_;
  RunReport& report_;
  std::string place_;
  std::string line_;  // the line being built, kept for its capacity
  std::set<std::string> reported_;
  std::set<std::string, std::less<>> left_out_;  // texts written without some character
};

// A number column of the current row that holds a text which is no number
// ("abc" for an amount): the lines take it as they always have, and the run
// reports it as a problem naming the table, the column, the row (`row`:
// "bill S/001, partcode 3") and the value. A Null is no problem.
void ReportTextInNumber(StepWriter& w, const db::RowView& rs, std::string_view column,
                        std::string_view table, const std::string& row);

// A value as a problem names it: its text, or "Null".
std::string ShownValue(const db::Value& v);

// A column of the current row taken as text: fails for a Null.
std::string Text(const db::RowView& rs, std::string_view column);
// A column joined to other text: a Null is the empty text.
std::string Joined(const db::RowView& rs, std::string_view column);
// A column multiplied by minus one; a Null stays the empty text.
std::string Negated(const db::RowView& rs, std::string_view column);
// A date column as yyyymmdd, without the time of day; fails for a Null or a
// value that is no date.
std::string DateText(const db::RowView& rs, std::string_view column);

}  // namespace tally
