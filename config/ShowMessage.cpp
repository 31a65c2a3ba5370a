/*
 * Turns string-table numbers into text before showing a message box, and gives up with 0 when such
 * a string cannot be loaded.
 */
#include "config/ShowMessage.h"

#include <optional>
#include <string>

#include "config/ResourceText.h"
#include "platform/WindowShell.h"

namespace corv::config {
namespace {

UINT NumberOf(LPCWSTR resource) {
  return static_cast<UINT>(reinterpret_cast<std::uintptr_t>(resource));
}

}  // namespace

int ShowMessage(const Platform& platform, HINSTANCE resources, HWND owner, LPCWSTR text,
                LPCWSTR caption, UINT type) {
  // Declared outside the if because text points into it until MessageBoxW returns.
  std::optional<std::u16string> loadedText;
  if (IS_INTRESOURCE(text)) {
    loadedText = LoadResourceString(*platform.resources, resources, NumberOf(text));
    if (!loadedText) return 0;
    text = loadedText->c_str();
  }
  std::optional<std::u16string> loadedCaption;
  // IS_INTRESOURCE holds for a null pointer too, so null is kept out here and passed on as it is.
  if (caption != nullptr && IS_INTRESOURCE(caption)) {
    loadedCaption = LoadResourceString(*platform.resources, resources, NumberOf(caption));
    if (!loadedCaption) return 0;
    caption = loadedCaption->c_str();
  }
  return platform.phoneShell->MessageBoxW(owner, text, caption, type);
}

}  // namespace corv::config
