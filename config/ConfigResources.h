// The configuration program's resources: the main dialog (account setup), the About
// and Options dialogs, their soft-key menus, the string table and the status picture,
// with the numbers of every control and command.
#pragma once

#include "platform/WindowResources.h"

namespace corv::config {

// Dialog templates.
inline constexpr WORD kAboutDialog = 101;
inline constexpr WORD kMainDialog = 107;
inline constexpr WORD kOptionsDialog = 108;

// Soft-key menus.
inline constexpr WORD kMainMenu = 101;
inline constexpr WORD kAboutMenu = 105;
inline constexpr WORD kOptionsMenu = 106;

// Commands.
inline constexpr WORD kStartCommand = 40001;
inline constexpr WORD kAboutCommand = 40002;
inline constexpr WORD kUserGuideCommand = 40004;
inline constexpr WORD kStopAndExitCommand = 40005;
inline constexpr WORD kOkCommand = 40006;
inline constexpr WORD kOptionsCommand = 40007;
inline constexpr WORD kCancelCommand = 40011;

// Strings.
inline constexpr WORD kNoAccountString = 102;
// The four modes, in AccountMode order.
inline constexpr WORD kFirstModeString = 103;
inline constexpr WORD kFromString = 132;
inline constexpr WORD kUntilString = 133;
inline constexpr WORD kStopQuestionString = 220;

inline constexpr WORD kStatusBitmap = 221;

// Main dialog controls.
inline constexpr int kAccountLabel = 1002;
inline constexpr int kAccountList = 1001;
inline constexpr int kAccountSpinner = 1003;
inline constexpr int kModeList = 1004;
inline constexpr int kModeSpinner = 1005;
inline constexpr int kSenderLabel = 1006;
inline constexpr int kSenderField = 1008;
inline constexpr int kBodyLabel = 1007;
inline constexpr int kBodyField = 1010;
inline constexpr int kStatusPicture = 1026;

// About dialog controls.
inline constexpr int kProductText = 1011;
inline constexpr int kLicenseLabel = 1013;
inline constexpr int kLicenseField = 1012;

// Options dialog controls.
inline constexpr int kSleepCheck = 1014;
inline constexpr int kSleepFromPicker = 1015;
inline constexpr int kSleepUntilPicker = 1016;
inline constexpr int kAutoDownloadCheck = 1023;
inline constexpr int kNewMailLabel = 1002;
inline constexpr int kPlaySoundCheck = 1020;
inline constexpr int kSoundLabel = 1006;
inline constexpr int kSoundList = 1021;
inline constexpr int kSoundSpinner = 1022;
inline constexpr int kNotificationCheck = 1017;
inline constexpr int kVibrateCheck = 1019;

inline constexpr const char16_t* kAboutCaption = u"About Corvane";
inline constexpr const char16_t* kOptionsCaption = u"Options";

const ModuleResources& ConfigResources();

}  // namespace corv::config
