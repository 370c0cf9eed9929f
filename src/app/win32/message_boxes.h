#pragma once

#include <windows.h>

#include "app/window_core/box_text.h"

namespace tally::win32 {

// Every message box of the Win32 windows goes through here, as every box of
// the Qt ones goes through window::MessageBoxes. The program shows real
// modal boxes; a test keeps what would have been shown.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows the box over parent (nullptr: over no window) and returns when it
  // has been closed. An empty title is the parent's caption.
  virtual void Show(HWND parent, const window::BoxText& box) = 0;
  // Asks with Yes and No (No the default, and Esc) and gives whether the
  // answer is Yes.
  virtual bool Ask(HWND parent, const window::BoxText& question) = 0;
};

// The real boxes: modal to their window, the text with its icon, one OK
// button (Yes and No for a question), and for a box with details a "Show
// Details..." button that opens a pane with them under the buttons, which
// the box grows to hold. The box is as wide as its title needs, and opens
// centred on its window. Its window class is kBoxClass; its buttons have the
// ids IDOK, IDYES, IDNO and kDetailsButton, its text kTextId and the pane
// kDetailsPane.
class ModalMessageBoxes final : public MessageBoxes {
 public:
  void Show(HWND parent, const window::BoxText& box) override;
  bool Ask(HWND parent, const window::BoxText& question) override;
  static ModalMessageBoxes& Instance();

  static constexpr const wchar_t* kBoxClass = L"TallyImportBox";
  static constexpr int kTextId = 100;
  static constexpr int kDetailsButton = 101;
  static constexpr int kDetailsPane = 102;
};

}  // namespace tally::win32
