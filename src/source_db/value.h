#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace tally::db {

// A date and time as the database gives it, field by field.
struct Timestamp {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

// A column value taken as text that was Null: the step that needed it fails.
class NullValue : public std::runtime_error {
 public:
  explicit NullValue(const std::string& column);
};

// The value of one column of the current row: Null, a number, a date or a text.
class Value {
 public:
  Value() = default;
  explicit Value(std::int64_t v) : v_(v) {}
  explicit Value(double v) : v_(v) {}
  explicit Value(Timestamp v) : v_(v) {}
  explicit Value(std::string v) : v_(std::move(v)) {}

  bool IsNull() const { return std::holds_alternative<std::monostate>(v_); }
  bool IsNumber() const {
    return std::holds_alternative<std::int64_t>(v_) || std::holds_alternative<double>(v_);
  }
  bool IsDate() const { return std::holds_alternative<Timestamp>(v_); }
  bool IsText() const { return std::holds_alternative<std::string>(v_); }

  // The value as a number; a text that is a whole number in decimal counts too
  // (a column of numbers kept as text). Null and other texts give nothing.
  std::optional<double> Number() const;
  // As Number(), but only whole numbers.
  std::optional<std::int64_t> Integer() const;
  std::optional<Timestamp> Date() const;

  // Text of the value for a line: a text unchanged, a number in its plain
  // number text, a date as yyyy-mm-dd hh:mm:ss; Null gives the empty text.
  std::string Joined() const;
  // The same, appended to out.
  void AppendJoined(std::string& out) const;
  // The stored text of a text value; null for any other value.
  const std::string* IfText() const { return std::get_if<std::string>(&v_); }
  // Makes it an empty text and gives that text to fill; a value that was a
  // text keeps its room, so that a row read over a row makes no new text.
  std::string& TextToFill() {
    if (auto* s = std::get_if<std::string>(&v_)) {
      s->clear();
      return *s;
    }
    return v_.emplace<std::string>();
  }

  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::variant<std::monostate, std::int64_t, double, Timestamp, std::string> v_;
};

// Reads a number written as text (ReadNumberText): an optional sign, digits,
// an optional fraction, an optional exponent; nothing else, no blanks.
std::optional<Value> ParseNumberText(std::string_view text);

// Reads "yyyy-mm-dd", "yyyy-mm-dd hh:mm" or "yyyy-mm-dd hh:mm:ss[.fff]".
std::optional<Timestamp> ParseDateTimeText(std::string_view text);

}  // namespace tally::db
