#pragma once

#include <vector>

#include "app/win32/message_boxes.h"
#include "app/window_core/box_text.h"

namespace tally::win32 {

// Keeps every box a window would have shown; a question is answered with
// `answer`.
class RecordingBoxes final : public MessageBoxes {
 public:
  void Show(HWND, const window::BoxText& box) override { shown.push_back(box); }
  bool Ask(HWND, const window::BoxText& question) override {
    asked.push_back(question);
    return answer;
  }
  std::vector<window::BoxText> shown;
  std::vector<window::BoxText> asked;
  bool answer = false;
};

}  // namespace tally::win32
