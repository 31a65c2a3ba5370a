// The sample program's resources, declared as every program of the system declares
// its own: a dialog with a control of every class, its soft-key menu, a string and
// a bitmap.
#pragma once

#include "platform/WindowResources.h"

namespace corv::test::sample {

// Dialog 200 "Sample", 114 x 116 dialog units, "Segoe" 9 pt.
inline constexpr WORD kDialog = 200;
inline constexpr WORD kMenu = 200;
inline constexpr WORD kTitleString = 200;
inline constexpr WORD kPicture = 300;

inline constexpr WORD kNameLabel = 1100;
inline constexpr WORD kName = 1101;
inline constexpr WORD kColourLabel = 1102;
inline constexpr WORD kColour = 1103;
inline constexpr WORD kColourSpinner = 1104;
inline constexpr WORD kRemind = 1105;
inline constexpr WORD kTime = 1106;
inline constexpr WORD kCentred = 1107;
inline constexpr WORD kImage = 1108;
inline constexpr WORD kNotes = 1109;

// Soft keys: "Done" on the left, a pop-up "Menu" with "Reset" and "Cancel".
inline constexpr WORD kDone = 40001;
inline constexpr WORD kReset = 40002;
inline constexpr WORD kCancel = 40003;

const ModuleResources& Resources();

}  // namespace corv::test::sample
