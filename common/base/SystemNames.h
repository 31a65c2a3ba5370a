// Names by which the system's parts find each other: the service, the named locks,
// and the companion files installed beside every deliverable.
#pragma once

namespace corv::names {

// The background service: started by its registration name, found and stopped by
// its device name.
inline constexpr const char16_t* kServiceName = u"CorvSvc";
inline constexpr const char16_t* kServiceDeviceName = u"CRV0:";

inline constexpr const char16_t* kSettingsFileMutex = u"{266CB5A0-253F-4d4f-AB01-B368E16C4FB5}";
inline constexpr const char16_t* kNotificationStoreMutex =
    u"{4B357419-EEB0-4930-B3D8-0206A1907D40}";
inline constexpr const char16_t* kConfigurationInstanceMutex =
    u"{BBA804CE-51A8-40c4-8A47-C64C327D0591}";
inline constexpr const char16_t* kViewerInstanceMutex = u"{3683F02E-5933-4edf-942B-F108601659BB}";

// The titles of the two programs' main windows; a second start, and the installer,
// find a running program's window by them.
inline constexpr const char16_t* kConfigurationCaption = u"Corvane Account Setup";
inline constexpr const char16_t* kViewerCaption = u"Corvane Notification";

// The shell sets this event once its interfaces can be used.
inline constexpr const char16_t* kShellReadyEvent = u"SYSTEM/ShellAPIReady";

// The scheduled start of the starter carries this command line.
inline constexpr const char16_t* kScheduledCommandLine = u"AppRunAtTime";

inline constexpr const char16_t* kStarterProgram = u"CVSvcStart.exe";
inline constexpr const char16_t* kViewerProgram = u"CorvN.exe";
inline constexpr const char16_t* kSettingsFile = u"Corvane.xml";
inline constexpr const char16_t* kDefaultSound = u"Notify.wav";
inline constexpr const char16_t* kLicenseFile = u"License.txt";
inline constexpr const char16_t* kUserGuideFile = u"cv user guide.html";

// Flags of every send/receive request the system makes.
inline constexpr unsigned kSyncFlags = 9;

}  // namespace corv::names
