// What a host process holds, read from /proc: resident memory, open files and
// threads; and the state of a set of processes for the report of a stalled soak.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace corv::soak {

struct ProcessSample {
  long rssKb = 0;
  // Of the resident memory, what no file backs: the heap, the stacks.
  long anonymousKb = 0;
  // Open files, without the pidfds of started programs, which the programs account
  // for.
  long files = 0;
  long threads = 0;
  // The programs the process started that still run (or wait to be reaped), and the
  // pidfds it holds on them.
  long programs = 0;
  long pidfds = 0;
};

// The process's figures, the least of a few reads close together, so that a
// connection being served or a child being started counts for nothing; all zero
// for a process that is gone.
ProcessSample SampleProcess(pid_t pid);

// What the process's open files are, by kind ("socket", "pipe", a path with its
// numbers as N), each with its count, most first.
std::string DescribeFiles(pid_t pid);

// The processes whose parent is pid.
std::vector<pid_t> ChildrenOf(pid_t pid);

// For each process: its command line and the kernel function each of its threads
// waits in; for those of stacked, with gdb installed, every thread's stack.
std::string DescribeProcesses(const std::vector<pid_t>& pids, const std::vector<pid_t>& stacked);

}  // namespace corv::soak
