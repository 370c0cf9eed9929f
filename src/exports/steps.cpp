/*
 * Turns the columns of a row into the pieces of text that lines are built from, and words the
 * problems met on the way. Each kind of piece has its own rule for Null: some refuse it, some
 * write nothing. The functions that return a string refuse by throwing db::NullValue, while the
 * Append forms return false and leave the line untouched. Problems go to the report and the run
 * continues; Fail() throws RunFailure and ends it.
 */
#include "exports/steps.h"

#include <cstdio>

#include "text/number_text.h"

namespace tally {

void StepWriter::Problem(const std::string& message, std::source_location kind) {
  // The kind is the file and line given by kind, so problems from one place in the program share
  // one limit in the report, whatever their wording.
  report_.AddProblem(place_.empty() ? message : place_ + ": " + message,
                     std::string(kind.file_name()) + ":" + std::to_string(kind.line()));
}

void StepWriter::Fail(const std::string& message) const {
  throw RunFailure(place_.empty() ? message : place_ + ": " + message);
}

void StepWriter::ReportOnce(const std::string& message, const std::string& kind) {
  // The place is part of the key, so the same message is reported again for another place but not
  // twice for one.
  if (reported_.insert(place_ + "\n" + message).second)
    report_.AddProblem(place_.empty() ? message : place_ + ": " + message, kind);
}

void ReportTextInNumber(StepWriter& w, const db::RowView& rs, std::string_view column,
                        std::string_view table, const std::string& row) {
  const db::Value* v = nullptr;
  try {
    v = &rs.Field(column);
  } catch (const db::MissingColumn& e) {
    w.Fail(e.what());
  }
  // Only a text that Number() cannot read is a problem; a text holding a number passes. The run
  // goes on after the report.
  if (!v->IsText() || v->Number()) return;
  w.Problem(std::string(table) + "." + std::string(column) + " of " + row + " is not a number: \"" +
            *v->IfText() + "\"");
}

std::string ShownValue(const db::Value& v) {
  return v.IsNull() ? "Null" : v.Joined();
}

std::string Text(const db::RowView& rs, std::string_view column) {
  const db::Value& v = rs.Field(column);
  if (v.IsNull()) throw db::NullValue(std::string(column));
  return v.Joined();
}

std::string Joined(const db::RowView& rs, std::string_view column) {
  return rs.Field(column).Joined();
}

namespace {

// A number multiplied by minus one, appended; false for a text that is not
// a number. A Null stays the empty text.
bool AppendNegated(std::string& line, const db::Value& v) {
  if (v.IsNull()) return true;
  // Whole numbers are negated as integers, so they take no detour through Number(). A text with
  // digits fails IsNumber() and is tried by the next branch.
  if (const auto whole = v.Integer(); whole && v.IsNumber()) {
    line += PlainNumberText(-*whole);
  } else if (const auto number = v.Number()) {
    line += PlainNumberText(-*number);
  } else {
    return false;  // a text that is not a number: no amount
  }
  return true;
}

// A date as yyyymmdd, appended; false for a Null or a value that is no date.
bool AppendDate(std::string& line, const db::Value& v) {
  const auto d = v.Date();
  if (!d) return false;
  // The digits below are right only within these ranges: year 12027 would give 12 for its first
  // digit, which is no digit character. Outside them snprintf writes the number at whatever width
  // it needs.
  if (d->year < 0 || d->year > 9999 || d->month < 0 || d->month > 99 || d->day < 0 || d->day > 99) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", d->year, d->month, d->day);
    line += buf;
    return true;
  }
  // What the database gives: four digits of year, two of month and day.
  const char digits[8] = {static_cast<char>('0' + d->year / 1000), static_cast<char>('0' + d->year / 100 % 10),
                          static_cast<char>('0' + d->year / 10 % 10), static_cast<char>('0' + d->year % 10),
                          static_cast<char>('0' + d->month / 10),    static_cast<char>('0' + d->month % 10),
                          static_cast<char>('0' + d->day / 10),      static_cast<char>('0' + d->day % 10)};
  line.append(digits, sizeof digits);
  return true;
}

}  // namespace

std::string Negated(const db::RowView& rs, std::string_view column) {
  std::string text;
  // A Null gives an empty text here; what throws is a text that is not a number, though the
  // exception is NullValue.
  if (!AppendNegated(text, rs.Field(column))) throw db::NullValue(std::string(column));
  return text;
}

std::string DateText(const db::RowView& rs, std::string_view column) {
  std::string text;
  // Unlike Negated(), this throws for a Null as well as for a value that is no date.
  if (!AppendDate(text, rs.Field(column))) throw db::NullValue(std::string(column));
  return text;
}

bool AppendPiece(std::string& line, const TextOf& p) {
  const db::Value& v = p.rs.Field(p.column);
  // Checked before anything is appended, so a refused piece leaves the line as it was.
  if (v.IsNull()) return false;
  v.AppendJoined(line);
  return true;
}

bool AppendPiece(std::string& line, const JoinedOf& p) {
  p.rs.Field(p.column).AppendJoined(line);
  return true;
}

bool AppendPiece(std::string& line, const NegatedOf& p) { return AppendNegated(line, p.rs.Field(p.column)); }
bool AppendPiece(std::string& line, const DateOf& p) { return AppendDate(line, p.rs.Field(p.column)); }

bool AppendPiece(std::string& line, const QuantityOf& p) {
  // A value without a number adds nothing and is still accepted, so an empty quantity does not
  // refuse the piece.
  if (const auto qty = p.rs.Field(p.column).Number()) line += QuantityText(*qty);
  return true;
}

std::string StepWriter::Escape(std::string_view text) {
  std::string out;
  // When the escaping returns false, the whole original text is remembered in left_out_, while the
  // escaped result is still used.
  if (!AppendEscapedXmlText(out, text)) left_out_.emplace(text);
  return out;
}

// Numbers and dates have nothing to escape.
void StepWriter::AppendEscaped(const db::Value& v) {
  // A text is escaped straight into the line, without a string in between.
  if (const std::string* text = v.IfText()) {
    if (!AppendEscapedXmlText(line_, *text)) left_out_.insert(*text);
  } else {
    v.AppendJoined(line_);
  }
}

bool StepWriter::Append(const Escaped<TextOf>& p) {
  const db::Value& v = p.piece.rs.Field(p.piece.column);
  // The Null test comes first because AppendEscaped() has no way to refuse a value; the JoinedOf
  // form below leaves it out and accepts a Null.
  if (v.IsNull()) return false;
  AppendEscaped(v);
  return true;
}

bool StepWriter::Append(const Escaped<JoinedOf>& p) {
  AppendEscaped(p.piece.rs.Field(p.piece.column));
  return true;
}

}  // namespace tally
