// ProcessLauncher: starts a device program as a host process. The program is the
// installed host executable at the device path; it gets the command line as its one
// argument (UTF-8, empty when there is none) and the device bound through its
// environment: CORVANE_DEVICE (the device folder), CORVANE_MODULE_PATH (its own
// device path, spelt as the file is) and LD_LIBRARY_PATH led by the folder of this
// system library, which programs copied into the device cannot find through their
// build paths.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/UniqueResource.h"
#include "device/system/files/DeviceRoot.h"
#include "platform/Types.h"

namespace corv::device {

class ProcessLauncher {
 public:
  struct Started {
    pid_t pid = 0;
    UniqueFd pidfd;
  };

  explicit ProcessLauncher(const DeviceRoot& root);

  // Starts the program; ERROR_SUCCESS with started filled, or the platform's code:
  // ERROR_INVALID_NAME for a path the device refuses, ERROR_FILE_NOT_FOUND for a
  // missing program, ERROR_ACCESS_DENIED for one that may not run, ERROR_BAD_FORMAT
  // for one that is no executable.
  // starting runs just before the program starts, with its device path, so that
  // what the program does is never recorded ahead of its start.
  DWORD Start(std::u16string_view devicePath, std::u16string_view commandLine, Started& started,
              const std::function<void(const std::u16string&)>& starting = nullptr) const;

 private:
  std::vector<std::string> Environment(const std::u16string& devicePath) const;

  const DeviceRoot& root;
};

}  // namespace corv::device
