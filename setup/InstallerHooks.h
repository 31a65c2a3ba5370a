// The installer hooks of CVSetup: before files are copied or removed they stop the
// background service and close running copies of the viewer and of the configuration
// program; after installation they offer to restart the device and start the service
// when the user declines; after removal they delete the notification volume. Every
// hook lets the installer go on: failures are passed over silently.
#pragma once

#include "platform/Platform.h"
#include "platform/Types.h"

namespace corv::setup {

inline constexpr const char16_t* kSetupCaption = u"Corvane Setup";
inline constexpr const char16_t* kRestartQuestion =
    u"You must reset your mobile device to complete the installation.\n"
    u"Click Yes to reset now\n"
    u"Click No to continue without resetting.";

// The service first, then the viewer, then the configuration program.
void StopServiceAndPrograms(const Platform& platform);
// The restart question, owned by the installer's window; the restart or the service.
void FinishInstallation(const Platform& platform, HWND parent);
// Deletes "\CVNotifications.vol".
void FinishRemoval(const Platform& platform);

}  // namespace corv::setup
