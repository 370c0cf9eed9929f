#include "tally_link/reply_text.h"

#include <algorithm>

#include "text/number_text.h"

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
  // An element's value holds its text when the reply was parsed with
  // parse_embed_pcdata; it is empty otherwise.
  std::string text = node.type() == pugi::node_element ? node.value() : "";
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

namespace {

// Whether the parse ended in the last piece of markup of the body: the body
// ends part-way through an element, a tag or the closing tags. A body that
// is not UTF-8 has its offsets in characters, not bytes, and is not told.
bool EndsPartWay(std::string_view body, const pugi::xml_parse_result& parsed) {
  if (body.find('\0') != std::string_view::npos) return false;
  const auto at = static_cast<std::size_t>(std::max<std::ptrdiff_t>(parsed.offset, 0));
  return at >= body.size() || body.find('<', at + 1) == std::string_view::npos;
}

// The characters of a body, as far as markup goes: bytes, or the code units
// of UTF-16 after its byte order mark (each taken as its low byte when it
// is ASCII, as 0xFF else).
class Units {
 public:
  explicit Units(std::string_view body) : body_(body) {
    if (body.size() >= 2 && ((body[0] == '\xFF' && body[1] == '\xFE') || (body[0] == '\xFE' && body[1] == '\xFF'))) {
      wide_ = true;
      little_ = body[0] == '\xFF';
      start_ = 2;
    }
  }
  std::size_t size() const { return wide_ ? (body_.size() - start_) / 2 : body_.size(); }
  char operator[](std::size_t i) const {
    if (!wide_) return body_[i];
    const auto lo = static_cast<unsigned char>(body_[start_ + 2 * i + (little_ ? 0 : 1)]);
    const auto hi = static_cast<unsigned char>(body_[start_ + 2 * i + (little_ ? 1 : 0)]);
    return hi == 0 && lo < 0x80 ? static_cast<char>(lo) : '\xFF';
  }
  bool At(std::size_t i, std::string_view text) const {
    if (i + text.size() > size()) return false;
    for (std::size_t k = 0; k < text.size(); ++k)
      if ((*this)[i + k] != text[k]) return false;
    return true;
  }
  // The place just after the next text from i, or size() when there is none.
  std::size_t After(std::size_t i, std::string_view text) const {
    for (; i < size(); ++i)
      if (At(i, text)) return i + text.size();
    return size();
  }

 private:
  std::string_view body_;
  bool wide_ = false, little_ = false;
  std::size_t start_ = 0;
};

// Whether an element of the body opens deeper than the bound, told from the
// tags alone: comments, CDATA sections, processing instructions and
// declarations are passed over, and a ">" within quotes ends no tag.
bool NestedDeeperThan(std::string_view body, std::size_t bound) {
  const Units u(body);
  std::size_t depth = 0;
  for (std::size_t i = 0; i < u.size();) {
    if (u[i] != '<') {
      ++i;
    } else if (u.At(i, "<!--")) {
      i = u.After(i + 4, "-->");
    } else if (u.At(i, "<![CDATA[")) {
      i = u.After(i + 9, "]]>");
    } else if (u.At(i, "<?")) {
      i = u.After(i + 2, "?>");
    } else if (u.At(i, "<!")) {
      i = u.After(i + 2, ">");
    } else if (u.At(i, "</")) {
      if (depth > 0) --depth;
      i = u.After(i + 2, ">");
    } else {
      char quote = 0;
      std::size_t k = i + 1;
      for (; k < u.size(); ++k) {
        const char c = u[k];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      if (k >= u.size() || u[k - 1] != '/') {
        if (++depth > bound) return true;
      }
      i = k + 1;
    }
  }
  return false;
}

}  // namespace

std::string ParseReply(std::string_view body, pugi::xml_document& doc, unsigned options) {
  if (NestedDeeperThan(body, kMaxReplyDepth))
    return "is nested more than " + std::to_string(kMaxReplyDepth) + " elements deep, as no reply of Tally's is";
  const pugi::xml_parse_result parsed =
      doc.load_buffer(body.data(), body.size(), options, pugi::encoding_auto);
  if (parsed.status == pugi::status_no_document_element) return {};
  if (!parsed) {
    if (EndsPartWay(body, parsed)) return "was cut short after " + CountText(body.size()) + " bytes";
    return std::string("is not well-formed XML (") + parsed.description() + ", at byte " +
           CountText(static_cast<std::uint64_t>(std::max<std::ptrdiff_t>(parsed.offset, 0))) + ")";
  }
  return {};
}

}  // namespace tally
