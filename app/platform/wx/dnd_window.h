// The one main window: a wxFrame that the web view fills. Files dropped on it arrive through
// the web view's native drops (the only place GTK delivers them here). It keeps the frame to
// restore at the next launch (the last normal one, outside full screen and maximisation) and
// reports resizes, full-screen changes and close requests through Listener. Main thread only.
#pragma once

#include <wx/frame.h>

#include <functional>

#include "platform/platform.h"

namespace kivo {

class StateLog;

class DnDWindow final : public wxFrame, public Window {
 public:
  struct Listener {
    std::function<void()> resized;
    std::function<void(bool entered)> fullScreenChanged;
    std::function<void()> closeRequested;
  };

  explicit DnDWindow(StateLog* log);
  ~DnDWindow() override;

  void setListener(Listener listener) { listener_ = std::move(listener); }

  void setTitle(const std::string& title) override;
  void setEdited(bool edited) override;
  bool isEdited() override { return edited_; }
  bool isVisible() override;
  void setContentSize(Size size) override;
  void setMinSize(Size size) override;
  Rect frame() override { return normal_; }
  void setFrame(const Rect& frame) override;
  void centre() override;
  void setTheme(bool dark, Rgb background) override;
  void show() override;
  void toggleFullScreen() override;
  void minimise() override;
  void zoom() override;
  void close() override;

 private:
  static int onWindowState(void* widget, void* event, void* self);
  static int onMapped(void* widget, void* event, void* self);
  void keepNormalFrame();

  Listener listener_;
  StateLog* log_;
  Rect normal_;
  bool edited_ = false;
  bool fullScreen_ = false;
};

}  // namespace kivo
