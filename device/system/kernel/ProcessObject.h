// ProcessObject: a program started by the kernel, known by its pid and a pidfd:
// signalled once the program has ended, with its exit code (the status it exited
// with, or 128 plus the signal that killed it). The child is reaped by the first wait
// or exit-code query that finds it ended; one that is still unreaped when the last
// handle closes goes to the ChildReaper.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <optional>

#include "base/UniqueResource.h"
#include "device/system/kernel/KernelObject.h"

namespace corv::device {

class ProcessObject final : public TaskObject {
 public:
  ProcessObject(pid_t pid, UniqueFd pidfd);
  ~ProcessObject() override;

  DWORD Wait(const Deadline& deadline) override;
  DWORD ExitCode() override;

 private:
  // Reaps the child when it has ended; true once its exit code is known.
  bool TryReap();

  const pid_t pid;
  UniqueFd pidfd;
  std::mutex mutex;
  std::optional<DWORD> exitCode;
};

}  // namespace corv::device
