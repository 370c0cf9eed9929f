#include "text/xml_text.h"

#include <array>

#include "text/utf.h"

namespace tally {
namespace {

void AppendReference(std::string& out, char32_t cp) {
  out += "&#";
  out += std::to_string(static_cast<unsigned long>(cp));
  out += ';';
}

}  // namespace

std::string EscapeXmlText(std::string_view text) {
  std::string out;
  AppendEscapedXmlText(out, text);
  return out;
}

bool AppendEscapedXmlText(std::string& out, std::string_view text) {
  // Most texts have nothing to escape.
  static constexpr auto kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7F; ++c) plain[static_cast<std::size_t>(c)] = c != '&' && c != '"' && c != '<' && c != '>';
    return plain;
  }();
  std::size_t plain = 0;
  while (plain < text.size() && kPlain[static_cast<unsigned char>(text[plain])]) ++plain;
  out.append(text.substr(0, plain));
  if (plain == text.size()) return true;
  bool whole = true;
  out.reserve(out.size() + (text.size() - plain) + (text.size() - plain) / 4);
  for (std::size_t i = plain; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      switch (c) {
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\t':
        case '\n':
        case '\r': AppendReference(out, c); break;
        default:
          if (IsXmlCharacter(c))
            out += static_cast<char>(c);
          else
            whole = false;  // other control characters cannot stand in XML
          break;
      }
      continue;
    }
    if (const char32_t cp = NextCharacter(text, i); IsXmlCharacter(cp))
      AppendReference(out, cp);
    else
      whole = false;
  }
  return whole;
}

}  // namespace tally
