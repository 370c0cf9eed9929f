#include "app/window_core/date_typing.h"

#include <algorithm>
#include <vector>

#include "exports/daybook/date_checks.h"

namespace tally::window {
namespace {

using Text = std::u16string;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool AllDigits(const Text& s) { return std::all_of(s.begin(), s.end(), IsDigit); }

// The fields of s between the separators.
std::vector<Text> Fields(const Text& s, char16_t separator) {
  std::vector<Text> fields(1);
  for (const char16_t c : s) {
    if (c == separator) fields.emplace_back();
    else fields.back() += c;
  }
  return fields;
}

// What a box may hold while a date is typed into it: up to two digits of
// day, "/", up to two of month, "/", up to four of year.
bool IsDateBeingTyped(const Text& text) {
  const auto fields = Fields(text, u'/');
  constexpr std::size_t kMost[] = {2, 2, 4};
  if (fields.size() > 3) return false;
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].size() > kMost[i] || !AllDigits(fields[i])) return false;
  return true;
}

// An ISO date (yyyy-mm-dd) being typed or pasted: the year, "-", up to two
// digits of month, "-", up to two of day.
bool IsIsoDateBeingTyped(const Text& text) {
  const auto fields = Fields(text, u'-');
  if (fields.size() < 2 || fields.size() > 3 || fields[0].size() != 4) return false;
  for (std::size_t i = 0; i < fields.size(); ++i)
    if ((i > 0 && fields[i].size() > 2) || !AllDigits(fields[i])) return false;
  return true;
}

// The year typed so far shows as "20/26" until its "-".
bool IsYearTyped(const Text& text) {
  return text.size() == 5 && text[2] == u'/' && AllDigits(text.substr(0, 2)) && AllDigits(text.substr(3));
}

Text Ascii(const std::string& s) { return Text(s.begin(), s.end()); }
std::string Ascii(const Text& s) { return std::string(s.begin(), s.end()); }  // digits and separators only

std::size_t Count(const Text& s, char16_t c) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), c)); }

// What an ISO date typed at the end of the box gives: the text with the
// character, or nothing when it cannot be taken. A whole yyyy-mm-dd becomes
// dd/mm/yyyy, for the run's checks to judge as any date typed so.
std::optional<Text> TypedIso(const Text& before, char16_t typed) {
  if (typed == u'-') {
    if (IsYearTyped(before)) return before.substr(0, 2) + before.substr(3) + u'-';
    if (!IsIsoDateBeingTyped(before) || before.ends_with(u'-') || Count(before, u'-') >= 2) return std::nullopt;
    Text s = before;
    if (s.size() == 6) s.insert(5, 1, u'0');  // 2026-4- gives 2026-04-
    return s + u'-';
  }
  if (!IsDigit(typed) || !IsIsoDateBeingTyped(before)) return std::nullopt;
  const Text s = before + typed;
  if (!IsIsoDateBeingTyped(s)) return std::nullopt;
  if (s.size() == 10) return Ascii(DateInBoxForm(Ascii(s)));
  return s;
}

}  // namespace

std::optional<std::u16string> TypedInDateBox(const std::u16string& text, int cursor, int selection_length,
                                             char16_t typed, int* new_cursor) {
  const auto at = std::min<std::size_t>(static_cast<std::size_t>(std::max(cursor, 0)), text.size());
  const auto past = std::min<std::size_t>(at + static_cast<std::size_t>(std::max(selection_length, 0)), text.size());
  Text before = text.substr(0, at);
  const Text after = text.substr(past);
  const std::size_t last_separator = before.rfind(u'/');
  const std::size_t field_start = last_separator == Text::npos ? 0 : last_separator + 1;
  const std::size_t field_length = before.size() - field_start;
  const std::size_t separators = Count(before, u'/');
  if (after.empty() && (typed == u'-' || IsIsoDateBeingTyped(before))) {
    auto iso = TypedIso(before, typed);
    if (iso) *new_cursor = static_cast<int>(iso->size());
    return iso;
  }
  if (typed == u'/') {
    if (after.starts_with(u'/') && field_length > 0) {
      // Over the "/" that is there already.
      if (field_length == 1) before.insert(field_start, 1, u'0');
      Text result = before + after;
      *new_cursor = static_cast<int>(before.size()) + 1;
      return IsDateBeingTyped(result) ? std::optional(result) : std::nullopt;
    }
    if (field_length == 0 || separators >= 2) return std::nullopt;
    if (field_length == 1) before.insert(field_start, 1, u'0');
    before += u'/';
  } else if (IsDigit(typed)) {
    if (separators < 2 && field_length == 2 && after.empty()) before += u'/';
    before += typed;
  } else {
    return std::nullopt;
  }
  Text result = before + after;
  *new_cursor = static_cast<int>(before.size());
  if (IsDateBeingTyped(result)) return result;
  // A digit over a full field takes the place of the digit after it.
  if (IsDigit(typed) && !after.empty() && IsDigit(after.front())) {
    result = before + after.substr(1);
    if (IsDateBeingTyped(result)) return result;
  }
  return std::nullopt;
}

}  // namespace tally::window
