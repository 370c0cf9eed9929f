#pragma once

#include <optional>
#include <string>

namespace tally::window {

// The typing rule of the date boxes, on the box's text in UTF-16 code units
// (what both window toolkits hold, so that a cursor counts alike): the text
// if `typed` were typed at the cursor, over the selection, or nothing when
// it cannot be taken there; new_cursor is where the cursor goes after it.
//
// Typing goes as in the date editors people know: a "/" typed after a
// single digit puts a 0 before it (1/4/26 gives 01/04/26), a digit typed
// after a full day or month brings its "/" (010426 gives 01/04/26), and the
// year takes up to four digits, kept as they are. An ISO date typed or
// pasted (2026-04-01) is taken as that date, dd/mm/yyyy (01/04/2026). A
// digit typed over a full field takes the place of the one after the
// cursor. A refused character leaves the text as it was; the box beeps and
// shows kDateFormReason (exports/daybook/date_checks.h) above itself.
std::optional<std::u16string> TypedInDateBox(const std::u16string& text, int cursor, int selection_length,
                                             char16_t typed, int* new_cursor);

// The longest text a date box holds.
inline constexpr int kDateBoxLength = 10;

}  // namespace tally::window
