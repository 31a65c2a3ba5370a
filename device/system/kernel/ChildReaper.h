// ChildReaper: reaps in the background the started programs that no handle names any
// more, so that a child whose handles were closed without a wait never stays a
// zombie. One per process, with one thread (started with the first child it is given)
// that polls the children's pidfds; it stops when the process ends. A kernel touches
// Instance() when it is made, so the reaper outlives every kernel, even static ones.
#pragma once

#include <mutex>
#include <thread>
#include <vector>

#include "base/UniqueResource.h"

namespace corv::device {

class ChildReaper {
 public:
  static ChildReaper& Instance();
  ~ChildReaper();
  ChildReaper(const ChildReaper&) = delete;
  ChildReaper& operator=(const ChildReaper&) = delete;

  // Takes the pidfd of a child that has not been reaped; the child is reaped once it
  // ends.
  void Adopt(UniqueFd pidfd);

 private:
  ChildReaper();
  void Run();

  std::mutex mutex;
  std::vector<UniqueFd> children;
  UniqueFd wake;
  bool stopping = false;
  std::thread thread;
};

}  // namespace corv::device
