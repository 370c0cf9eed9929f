#include "app/window/message_boxes.h"

#include <QEvent>
#include <QGridLayout>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QTextEdit>
#include <algorithm>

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

// A box with details grows with its window: QMessageBox fixes its size to
// its text at each layout, and its details pane to a few lines. Once the
// details are shown the pane takes twenty lines, and the box keeps the size
// it is given, the pane taking what it is made larger by.
class GrowingBox final : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  bool event(QEvent* e) override {
    const bool shown = PaneShown();
    if (loosened_ && !shown) loosened_ = false;  // hidden again: sized to its text
    if (loosened_ && e->type() == QEvent::LayoutRequest) return QDialog::event(e);
    const bool handled = QMessageBox::event(e);
    // QMessageBox fixes the size again when the details are toggled.
    if (shown && minimumSize() == maximumSize()) Loosen();
    return handled;
  }

 private:
  QTextEdit* Pane() const { return findChild<QTextEdit*>(); }
  bool PaneShown() const {
    const QTextEdit* pane = Pane();
    return pane != nullptr && !pane->isHidden();
  }

  void Loosen() {
    loosened_ = true;
    QTextEdit* pane = Pane();
    pane->setMinimumHeight(pane->fontMetrics().lineSpacing() * 20);
    pane->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    pane->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    layout()->activate();
    const QSize least = size().expandedTo(layout()->minimumSize());
    setMinimumSize(least);
    resize(least);
    setSizeGripEnabled(true);
    // Grown downwards: moved up as far as it takes to keep its bottom on the screen.
    if (const QScreen* s = screen(); s != nullptr) {
      const QRect area = s->availableGeometry();
      const int below = frameGeometry().bottom() - area.bottom();
      if (below > 0) move(pos().x(), std::max(area.top(), pos().y() - below));
    }
  }

  bool loosened_ = false;
};

}  // namespace

Message MessageOf(const BoxText& box) {
  return {QString::fromStdString(box.text), QString::fromStdString(box.title), box.icon,
          QString::fromStdString(box.details)};
}

void ModalMessageBoxes::Show(QWidget* parent, const Message& message) {
  GrowingBox box(BoxIcon(message.icon), message.title.isEmpty() && parent != nullptr ? parent->window()->windowTitle() : message.title,
                 message.text, QMessageBox::Ok, parent);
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
