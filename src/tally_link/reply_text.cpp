#include "tally_link/reply_text.h"

#include "tally_link/tally_server.h"

namespace tally {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string CleanReplyText(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (IsSpace(c)) {
      blank = !out.empty();
    } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
      if (blank) out += ' ';
      blank = false;
      out += c;
    }
  }
  return out;
}

std::string OwnText(const pugi::xml_node& node) {
  std::string text;
  for (const pugi::xml_node& child : node.children())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  return CleanReplyText(text);
}

std::string Quoted(std::string text) {
  if (text.size() <= kMaxQuotedWords) return text;
  std::size_t cut = kMaxQuotedWords;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text + "...";
}

std::string Excerpt(std::string_view body) {
  std::string out;
  for (char c : CleanReplyText(body)) {
    if (static_cast<unsigned char>(c) > 0x7E) continue;
    if (out.size() >= 120) return out + "...";
    out += c;
  }
  return out;
}

}  // namespace tally
