#include "app/window/message_boxes.h"

#include <QMessageBox>

namespace tally::window {

namespace {

QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation: return QMessageBox::Information;
    case MessageIcon::kWarning: return QMessageBox::Warning;
    case MessageIcon::kCritical: return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void ModalMessageBoxes::Show(QWidget* parent, const Message& message) {
  QMessageBox box(BoxIcon(message.icon), message.title, message.text, QMessageBox::Ok, parent);
  box.setWindowModality(Qt::ApplicationModal);
  box.setDefaultButton(QMessageBox::Ok);
  if (!message.details.isEmpty()) box.setDetailedText(message.details);
  box.exec();
}

bool ModalMessageBoxes::Ask(QWidget* parent, const Message& question) {
  QMessageBox box(BoxIcon(question.icon), question.title, question.text,
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setWindowModality(Qt::ApplicationModal);
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

ModalMessageBoxes& ModalMessageBoxes::Instance() {
  static ModalMessageBoxes boxes;
  return boxes;
}

}  // namespace tally::window
