// TestDialog: a DialogBase whose message map a test writes as a function, and which
// records every message that reaches its map; the framework's state is readable.
#pragma once

#include <functional>
#include <vector>

#include "dialog/DialogBase.h"
#include "platform/WindowDialogs.h"

namespace corv::test {

class TestDialog : public DialogBase {
 public:
  // The map: returns whether it handled the message, and sets result.
  using Map =
      std::function<BOOL(TestDialog&, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)>;

  TestDialog(const Platform& platform, HINSTANCE module, Map map)
      : DialogBase(platform, module), map(std::move(map)) {}

  BOOL ProcessDialogMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                            DWORD) override {
    seen.push_back(MSG{window, message, wParam, lParam, 0, {}});
    return map ? map(*this, message, wParam, lParam, result) : FALSE;
  }
  void FinalMessage(HWND finished) override { finalMessages.push_back(finished); }

  // The messages of one kind that reached the map, in order.
  std::vector<MSG> Seen(UINT message) const {
    std::vector<MSG> found;
    for (const MSG& each : seen) {
      if (each.message == message) found.push_back(each);
    }
    return found;
  }

  // Ends the modal run with code.
  void End(INT_PTR code) {
    ended = true;
    platform.dialogs->EndDialog(window, code);
  }

  HFONT BoldFont() const { return DialogBase::BoldFont(); }
  const std::set<HWND>& Unfocused() const { return UnfocusedControls(); }
  std::set<HWND>& Fixed() { return fixedControls; }
  const MSG* CurrentMessage() const { return DialogBase::CurrentMessage(); }
  const Platform& Contracts() const { return platform; }

  std::vector<HWND> finalMessages;
  bool ended = false;

 private:
  Map map;
  std::vector<MSG> seen;
};

}  // namespace corv::test
