#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tally {

// Escapes a text for an element or attribute value of an import file.
//
// "&" becomes "&amp;" and then the double quote "&quot;"; "<" and ">" become
// "&lt;" and "&gt;" so that a name holding them cannot break the file. The
// apostrophe stays as it is. The text is read as UTF-8 and every character
// outside 7-bit ASCII is written as a decimal character reference (&#233;),
// so the file reads the same in every code page. Tab, CR and LF are written
// as references too (the file's own line ends stay the only raw CR LF). The
// characters that XML cannot hold in any form (IsXmlCharacter: the other
// control characters, U+FFFE and U+FFFF) are left out; the runs name the
// texts that hold them (see db::Connection::unwritable_texts). Bytes that
// are not UTF-8 are taken as Windows-1252 (NextCharacter).
std::string EscapeXmlText(std::string_view text);
// The same, appended to out; false when a character was left out.
bool AppendEscapedXmlText(std::string& out, std::string_view text);

}  // namespace tally
