#include "app/window/message_boxes.h"

#include <QEvent>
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

// A box opens centred on its window (on the screen when it has none), and
// wholly inside the screen, its title bar too.
class PlaceOnShow final : public QObject {
 public:
  explicit PlaceOnShow(QMessageBox& box) : QObject(&box), box_(box) { box.installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &box_ && event->type() == QEvent::Show) {
      const QWidget* over = box_.parentWidget() != nullptr ? box_.parentWidget()->window() : nullptr;
      if (over != nullptr && over->isVisible()) {
        QRect frame(QPoint(0, 0), box_.size().grownBy(FrameRoom(box_)));
        frame.moveCenter(over->frameGeometry().center());
        box_.move(frame.topLeft());
        KeepWhollyVisible(box_);
      } else {
        CentreOnScreen(box_);
      }
    }
    return false;
  }

 private:
  QMessageBox& box_;
};

}  // namespace

void ModalMessageBoxes::Show(QWidget* parent, const Message& message) {
  QMessageBox box(BoxIcon(message.icon), message.title, message.text, QMessageBox::Ok, parent);
  box.setWindowModality(Qt::ApplicationModal);
  box.setDefaultButton(QMessageBox::Ok);
  if (!message.details.isEmpty()) box.setDetailedText(message.details);
  KeepTitleReadable(box);
  new PlaceOnShow(box);
  box.exec();
}

bool ModalMessageBoxes::Ask(QWidget* parent, const Message& question) {
  QMessageBox box(BoxIcon(question.icon), question.title, question.text,
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setWindowModality(Qt::ApplicationModal);
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  KeepTitleReadable(box);
  new PlaceOnShow(box);
  return box.exec() == QMessageBox::Yes;
}

ModalMessageBoxes& ModalMessageBoxes::Instance() {
  static ModalMessageBoxes boxes;
  return boxes;
}

}  // namespace tally::window
