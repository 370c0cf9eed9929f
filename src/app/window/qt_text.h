#pragma once

#include <QString>
#include <string>

namespace tally::window {

// A text of the core's, which holds UTF-8, as Qt holds text.
inline QString QtText(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace tally::window
