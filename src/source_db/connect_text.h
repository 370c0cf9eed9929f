#pragma once

// ODBC connection texts ("DSN=Office;UID=tally;PWD={se;cr}}et}") as a person
// may be shown them: never with a password.

#include <optional>
#include <string>
#include <string_view>

namespace tally::db {

// Whether a key names a password (PWD, Password, SSLPassword, passwd...),
// whatever its case.
bool NamesPassword(std::string_view key);

// The connection text with the value of every key that names a password
// shown as ***, braced or not; everything else as it was written.
// "Driver=X;Pwd={a;b}}c};Port=1" gives "Driver=X;Pwd=***;Port=1".
std::string RedactConnectText(std::string_view text);

// The value of the first attribute with this key, whatever its case: an
// unbraced value trimmed of blanks, a braced one without its braces and with
// "}}" as "}".
std::optional<std::string> ConnectValue(std::string_view text, std::string_view key);

// The text with the first attribute of this key given this value (one that
// needs no braces), or with key=value added at its end when it has none.
std::string WithConnectValue(std::string_view text, std::string_view key, std::string_view value);

}  // namespace tally::db
