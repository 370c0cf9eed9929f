#pragma once

#include <QString>

#include "app/window_core/box_text.h"

class QMessageBox;
class QWidget;

namespace tally::window {

// One message box: a text, a title (may be empty), an icon and a single OK
// button, or Yes and No for a question.
struct Message {
  QString text;
  QString title;
  MessageIcon icon = MessageIcon::kInformation;
  // More than the text holds (a long list), behind the box's details button.
  QString details;
};

// A box of the shared texts (app/window_core), in Qt's strings.
Message MessageOf(const BoxText& box);

// Every message box of the windows goes through here. The program shows real
// modal boxes; a test keeps what would have been shown.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows the message over parent (nullptr: over no window) and returns when
  // the user has closed it.
  virtual void Show(QWidget* parent, const Message& message) = 0;
  // Asks the question with Yes and No (No the default) and returns whether
  // the answer is Yes.
  virtual bool Ask(QWidget* parent, const Message& question) = 0;
};

// The real boxes: application modal, one OK button (Yes and No for a
// question).
class ModalMessageBoxes final : public MessageBoxes {
 public:
  void Show(QWidget* parent, const Message& message) override;
  bool Ask(QWidget* parent, const Message& question) override;
  static ModalMessageBoxes& Instance();
};

}  // namespace tally::window
