#pragma once

#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace tally {

// The texts of Tally's replies, read as the program shows and compares
// them: one rule for the import and the export replies alike.

// Control characters dropped (Tally's &#4; markers among them), line breaks
// and tabs as blanks, runs of blanks as one, trimmed.
std::string CleanReplyText(std::string_view text);
// The element's own text (not its children's), cleaned.
std::string OwnText(const pugi::xml_node& node);
// Tally's own words as a message quotes them: cut to kMaxQuotedWords bytes,
// at the start of a character, and "..." when cut.
std::string Quoted(std::string text);
// The start of a body that is not Tally's, fit for one line of a message.
std::string Excerpt(std::string_view body);

}  // namespace tally
