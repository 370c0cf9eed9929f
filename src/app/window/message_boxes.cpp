#include "app/window/message_boxes.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include "app/window/window_look.h"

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

// A box is as wide as its text; a title longer than that is cut by the title
// bar. A spacer across the box's grid keeps it wide enough for the title.
void KeepTitleReadable(QMessageBox& box) {
  if (box.windowTitle().isEmpty()) return;
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  grid->addItem(new QSpacerItem(CaptionWidth(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                grid->rowCount(), 0, 1, grid->columnCount());
}

// A box opens centred on its window (on the screen when it has none).
void Place(QMessageBox& box, const QWidget* parent) {
  CentreWhenShown(box, parent != nullptr ? parent->window() : nullptr);
}

}  // namespace

void ModalMessageBoxes::Show(QWidget* parent, const Message& message) {
  QMessageBox box(BoxIcon(message.icon), message.title, message.text, QMessageBox::Ok, parent);
  box.setWindowModality(Qt::ApplicationModal);
  box.setDefaultButton(QMessageBox::Ok);
  if (!message.details.isEmpty()) box.setDetailedText(message.details);
  KeepTitleReadable(box);
  Place(box, parent);
  box.exec();
}

bool ModalMessageBoxes::Ask(QWidget* parent, const Message& question) {
  QMessageBox box(BoxIcon(question.icon), question.title, question.text,
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setWindowModality(Qt::ApplicationModal);
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  KeepTitleReadable(box);
  Place(box, parent);
  return box.exec() == QMessageBox::Yes;
}

ModalMessageBoxes& ModalMessageBoxes::Instance() {
  static ModalMessageBoxes boxes;
  return boxes;
}

}  // namespace tally::window
