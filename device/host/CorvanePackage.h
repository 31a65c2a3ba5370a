// What the installation package of Corvane puts on the device: its folder and its
// files. The installer copies them; `status` tells which are there.
#pragma once

#include <string>

#include "text/Utf.h"

namespace corv::host {

inline constexpr const char16_t* kInstallFolder = u"\\Program Files\\Corvane";

// A file of the build and its name on the device.
struct PackageFile {
  const char* built;
  const char* installed;
  bool program;
};
inline constexpr PackageFile kPackage[] = {
    {"Corvane", "Corvane.exe", true},
    {"CorvN", "CorvN.exe", true},
    {"CVSvcStart", "CVSvcStart.exe", true},
    {"CorvSvc.so", "CorvSvc.dll", false},
    {"CorvSMS.so", "CorvSMS.dll", false},
    {"CVSetup.so", "CVSetup.dll", false},
    {"Notify.wav", "Notify.wav", false},
    {"License.txt", "License.txt", false},
    {"cv user guide.html", "cv user guide.html", false},
};
// The libraries that register themselves.
inline constexpr const char* kSelfRegistering[] = {"CorvSvc.dll", "CorvSMS.dll"};

// The device path of an installed file.
inline std::u16string Installed(const char* name) {
  return std::u16string(kInstallFolder) + u"\\" + ToUtf16(name);
}

}  // namespace corv::host
