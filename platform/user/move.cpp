// Moving a window as the user does: its caption dragged with the mouse, or
// the system menu's Move and the arrow keys until Enter. The window stays
// inside the screen; Esc puts it back where it was.
#include <algorithm>

#include "layer.h"

namespace {

class MoveLoop : public ModalFilter {
 public:
  MoveLoop(HWND window, bool byMouse, int grabX, int grabY)
      : window_(window),
        byMouse_(byMouse),
        start_(WindowScreenRect(window)),
        grabX_(grabX - start_.left),
        grabY_(grabY - start_.top) {}

  bool Running() override { return moving_ && IsWindow(window_); }

  bool Filter(MSG &message) override {
    switch (message.message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        TakeKey(message.wParam);
        return true;
      case WM_MOUSEMOVE:
        if (byMouse_)
          Follow(message.pt);
        return true;
      case WM_LBUTTONUP:
        if (byMouse_) {
          Follow(message.pt);
          moving_ = false;
        }
        return true;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_NCLBUTTONDOWN:
        // A click ends a move made with the keys where it stands.
        if (!byMouse_)
          moving_ = false;
        return true;
      default:
        return IsInputMessage(message.message);
    }
  }

 private:
  void TakeKey(WPARAM key) {
    RECT now = WindowScreenRect(window_);
    switch (key) {
      case VK_LEFT:
        MoveTo(now.left - 1, now.top);
        break;
      case VK_RIGHT:
        MoveTo(now.left + 1, now.top);
        break;
      case VK_UP:
        MoveTo(now.left, now.top - 1);
        break;
      case VK_DOWN:
        MoveTo(now.left, now.top + 1);
        break;
      case VK_RETURN:
        moving_ = false;
        break;
      case VK_ESCAPE:
        MoveTo(start_.left, start_.top);
        moving_ = false;
        break;
      default:
        break;
    }
  }

  void Follow(POINT point) { MoveTo(point.x - grabX_, point.y - grabY_); }

  void MoveTo(int x, int y) {
    int screenWidth, screenHeight;
    ScreenSizeNow(&screenWidth, &screenHeight);
    int width = start_.right - start_.left, height = start_.bottom - start_.top;
    x = std::max(0, std::min(x, screenWidth - width));
    y = std::max(0, std::min(y, screenHeight - height));
    RECT now = WindowScreenRect(window_);
    if (x != now.left || y != now.top)
      MoveWindow(window_, x, y, width, height, TRUE);
  }

  HWND window_;
  bool byMouse_;
  RECT start_;
  int grabX_, grabY_;
  bool moving_ = true;
};

}  // namespace

void MoveWindowByKeys(HWND window) {
  MoveLoop loop(window, false, 0, 0);
  RunModalLoop(loop);
}

void MoveWindowByMouse(HWND window, int x, int y) {
  MoveLoop loop(window, true, x, y);
  RunModalLoop(loop);
}
