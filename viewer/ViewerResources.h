// The viewer's resources: the notification dialog and its two soft-key menus.
#pragma once

#include "platform/WindowResources.h"

namespace corv::viewer {

inline constexpr WORD kNotificationDialog = 107;
// With more than one notification pending, the left soft key opens "Ignore" and
// "Ignore all"; otherwise it is "Ignore" itself.
inline constexpr WORD kManyPendingMenu = 108;
inline constexpr WORD kOnePendingMenu = 109;

inline constexpr int kAccountLabel = 1002;
inline constexpr int kFromLabel = 1003;
inline constexpr int kSubjectLabel = 1004;
inline constexpr int kAccountField = 1005;
inline constexpr int kTimeField = 1006;
inline constexpr int kSenderField = 1007;
inline constexpr int kSubjectField = 1008;

inline constexpr WORD kMessagingCommand = 40002;
inline constexpr WORD kIgnoreAllCommand = 40003;
inline constexpr WORD kIgnoreCommand = 40004;

const ModuleResources& ViewerResources();

}  // namespace corv::viewer
