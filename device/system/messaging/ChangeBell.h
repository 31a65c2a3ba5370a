// ChangeBell: how a process that changed the message stores wakes the notification
// watchers of every process of the device: after its commit it touches
// DIR/run/messaging.bell, and each watcher waits on an inotify watch of DIR/run/ (a
// folder that boot empties but never removes, so the watch outlives the file).
#pragma once

#include <filesystem>

#include "base/Result.h"
#include "base/UniqueResource.h"

namespace corv::device {

class ChangeBell {
 public:
  explicit ChangeBell(std::filesystem::path runDir);

  // Wakes every watcher; failures are ignored, the watchers also look on their own
  // from time to time.
  void Ring() const;
  // A descriptor that becomes readable when the bell rings (and on other changes in
  // the folder, which cost a look only).
  Result<UniqueFd> Listen() const;
  // Reads away what made the descriptor readable.
  static void Drain(int fd);

 private:
  std::filesystem::path runDir;
};

}  // namespace corv::device
