// The phone's screen: 240 x 320 pixels, the title bar along the top (the foreground
// window's caption) and the soft-key bar along the bottom, with the work area that
// programs get between them. Every size the window system derives from the screen
// comes from here.
#pragma once

#include "platform/WindowTypes.h"

namespace corv::device::screen {

inline constexpr int kWidth = 240;
inline constexpr int kHeight = 320;
inline constexpr int kTitleBarHeight = 26;
inline constexpr int kSoftKeyBarHeight = 26;
// The width of a vertical scroll bar (SM_CXVSCROLL).
inline constexpr int kScrollBarWidth = 7;
// Space between a field's frame and its text.
inline constexpr int kFieldPadding = 3;
// The screen's resolution, by which point sizes become pixels.
inline constexpr int kDotsPerInch = 131;
// The system font's size in points (it is the templates' "Segoe" 9 pt).
inline constexpr int kSystemFontPoints = 9;

// A message box's text stands this far from the work area's edges; its icon, when
// it has one, is a square of this size at the top left, the text to its right.
inline constexpr int kMessageBoxMargin = 4;
inline constexpr int kMessageBoxIconSize = 18;

inline constexpr RECT kWorkArea{0, kTitleBarHeight, kWidth, kHeight - kSoftKeyBarHeight};
inline constexpr RECT kSoftKeyBar{0, kHeight - kSoftKeyBarHeight, kWidth, kHeight};

}  // namespace corv::device::screen
