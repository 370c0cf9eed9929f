#pragma once

#include <windows.h>

#include "app/win32/look.h"

namespace tally::win32 {

// Handles the thread's messages until the window is gone (its owner sets the
// handle to null when it is destroyed); the dialog keys (Tab, Enter, Esc) go
// to the window's controls.
inline void RunMessagesOf(const HWND& window) {
  MSG msg;
  while (window != nullptr && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (window != nullptr && IsDialogMessageW(window, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// The procedure of a window class whose windows are made with their owner
// (an Owner, given to CreateWindowExW as its last parameter): once the owner
// knows the window's handle, the window's messages go to its Handle; those
// before, to Windows' own procedure.
template <class Owner>
LRESULT CALLBACK ProcOf(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Owner*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Owner*>(GetWindowLongPtrW(w, GWLP_USERDATA));
  if (self == nullptr || self->hwnd() != w) return DefWindowProcW(w, message, wp, lp);
  return self->Handle(message, wp, lp);
}

// Registers, once, the class of an Owner's main window: the Owner's
// procedure, the dialog's face, the arrow and the product's icons.
template <class Owner>
void RegisterWindowClassOf(const wchar_t* name) {
  static const bool registered = [name] {
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = ProcOf<Owner>;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hCursor = LoadCursorW(nullptr, Stock(IDC_ARROW));
    c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    c.hIcon = ProductIcon(false);
    c.hIconSm = ProductIcon(true);
    c.lpszClassName = name;
    return RegisterClassExW(&c) != 0;
  }();
  (void)registered;
}

}  // namespace tally::win32
