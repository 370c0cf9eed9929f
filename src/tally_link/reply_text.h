#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace tally {

// The texts of Tally's replies, read as the program shows and compares
// them: one rule for the import and the export replies alike.

// Control characters dropped (Tally's &#4; markers among them), line breaks
// and tabs as blanks, runs of blanks as one, trimmed.
std::string CleanReplyText(std::string_view text);
// The element's own text (not its children's), cleaned; parsed with
// parse_embed_pcdata or not.
std::string OwnText(const pugi::xml_node& node);
// The most of Tally's own words that a message quotes: a LINEERROR, the
// sentence of a RESPONSE.
constexpr std::size_t kMaxQuotedWords = 300;

// Tally's own words as a message quotes them: cut to kMaxQuotedWords bytes,
// at the start of a character, and "..." when cut.
std::string Quoted(std::string text);
// The start of a body that is not Tally's, fit for one line of a message.
std::string Excerpt(std::string_view body);

// The deepest that a reply's elements are taken to nest: Tally's own go a
// dozen deep.
constexpr std::size_t kMaxReplyDepth = 100;

// Parses a reply into doc, as UTF-8 or as UTF-16 with a byte order mark;
// gives why it is not a whole answer that anything may be decided from,
// said of it ("was cut short after 1,234 bytes", "is not well-formed XML
// (...)", "is nested more than 100 elements deep"), or nothing for a whole,
// well-formed reply and for one without any element (which is not Tally's:
// its words are its Excerpt). A reply nested too deep is refused before it
// is parsed, so that the tree of one is never built: its memory would grow
// with each element that a few bytes open.
// options are pugixml's parse options (parse_embed_pcdata keeps the text of
// an element that holds only text as its value: a tree of half the nodes).
std::string ParseReply(std::string_view body, pugi::xml_document& doc, unsigned options = pugi::parse_default);

}  // namespace tally
