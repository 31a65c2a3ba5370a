#include "config/AboutDialog.h"

#include <algorithm>
#include <climits>
#include <new>
#include <vector>

#include "base/CompanionPath.h"
#include "base/SystemNames.h"
#include "base/WholeFile.h"
#include "config/ConfigResources.h"
#include "dialog/SoftKeyBar.h"
#include "platform/Locale.h"
#include "platform/WindowDialogs.h"

namespace corv::config {
namespace {

constexpr char16_t kByteOrderMark = 0xFEFF;

}  // namespace

AboutDialog::AboutDialog(const Platform& platform, HINSTANCE resources, std::u16string programPath)
    : DialogBase(platform, resources), programPath(std::move(programPath)) {}

BOOL AboutDialog::ProcessDialogMessage(HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result,
                                       DWORD) {
  result = 0;
  if (message == WM_INITDIALOG) {
    CreateSoftKeyBar(platform, window, resources, kAboutMenu);
    LoadLicenseText();
    result = TRUE;
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case kOkCommand:
      platform.dialogs->EndDialog(window, IDOK);
      return TRUE;
    case IDCANCEL:
      platform.dialogs->EndDialog(window, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

void AboutDialog::LoadLicenseText() {
  DialogManager& dialogs = *platform.dialogs;
  std::optional<std::string> bytes =
      ReadWholeFile(platform, CompanionPath(programPath, names::kLicenseFile), 0);
  // The conversion counts characters in an int.
  if (bytes && bytes->size() < static_cast<std::size_t>(INT_MAX)) {
    try {
      // n bytes in n + 1 zeroed 16-bit characters, little-endian as the device stores
      // them; the last one always ends the text.
      std::size_t n = bytes->size();
      std::vector<char16_t> text(n + 1, 0);
      for (std::size_t i = 0; i < n; ++i) {
        auto byte = static_cast<char16_t>(static_cast<unsigned char>((*bytes)[i]));
        text[i / 2] = static_cast<char16_t>(text[i / 2] | (i % 2 == 0 ? byte : byte << 8));
      }
      if (text[0] != kByteOrderMark) {
        // ANSI text: its bytes up to the first zero byte, converted back into the
        // same buffer.
        std::vector<char> ansi(n + 1, 0);
        std::copy(bytes->begin(), std::find(bytes->begin(), bytes->end(), '\0'), ansi.begin());
        std::fill(text.begin(), text.end(), 0);
        platform.locale->MultiByteToWideChar(CP_ACP, 0, ansi.data(), -1, text.data(),
                                             static_cast<int>(text.size()));
      }
      dialogs.SetDlgItemTextW(window, kLicenseField, text.data());
    } catch (const std::bad_alloc&) {
      // Too large to show: the field stays empty.
    }
  }
  dialogs.SendDlgItemMessageW(window, kLicenseField, EM_SETSEL, static_cast<WPARAM>(-1),
                              static_cast<LPARAM>(-1));
}

}  // namespace corv::config
