#pragma once

#include <string>

namespace tally::window {

enum class MessageIcon { kInformation, kWarning, kCritical };

// One message box of the windows, whatever draws it: a text, a title (may be
// empty: the window's caption), an icon and a single OK button, or Yes and
// No for a question. UTF-8.
struct BoxText {
  std::string text;
  std::string title;
  MessageIcon icon = MessageIcon::kInformation;
  // More than the text holds (a long list), behind the box's details button.
  std::string details;
};

// The caption of the button that shows a box's details, which a box with
// problems names in its text.
inline constexpr const char* kShowDetails = "Show Details...";
inline constexpr const char* kHideDetails = "Hide Details...";

}  // namespace tally::window
