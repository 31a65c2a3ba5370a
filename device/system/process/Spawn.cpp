/*
 * Turns a SpawnPlan into one posix_spawn call. The plan's files and duplicates become file
 * actions, its signal and session settings become attributes, and both are released by their
 * owners' destructors on every return. The first step that fails ends the work, and its error code
 * is returned in place of a process identifier.
 */
#include "device/system/process/Spawn.h"

#include <signal.h>
#include <spawn.h>

extern char** environ;

namespace corv::device {
namespace {

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* Get() { return &actions; }

 private:
  posix_spawn_file_actions_t actions;
};

class Attributes {
 public:
  Attributes() { posix_spawnattr_init(&attributes); }
  ~Attributes() { posix_spawnattr_destroy(&attributes); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  posix_spawnattr_t* Get() { return &attributes; }

 private:
  posix_spawnattr_t attributes;
};

// The null-terminated array posix_spawn expects. It points into texts, which must stay alive and
// unchanged for as long as the array is used.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

Spawned Spawn(const SpawnPlan& plan) {
  FileActions actions;
  for (const auto& file : plan.files) {
    if (int error = posix_spawn_file_actions_addopen(actions.Get(), file.descriptor,
                                                     file.path.c_str(), file.flags, file.mode)) {
      return {.error = error};
    }
  }
  // File actions run in the order they were added, so a duplicate whose from was opened by the
  // loop above copies that opened file.
  for (const auto& duplicate : plan.duplicates) {
    if (int error = posix_spawn_file_actions_adddup2(actions.Get(), duplicate.from, duplicate.to)) {
      return {.error = error};
    }
  }
  Attributes attributes;
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(attributes.Get(), &none);
  posix_spawnattr_setsigdefault(attributes.Get(), &all);
  // The mask and the default set take effect only with their flags set here.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (plan.newSession) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(attributes.Get(), flags);

  // posix_spawn wants pointers to writable characters and the plan is const, so the strings are
  // copied. The copies must live until the call returns.
  std::vector<std::string> arguments = plan.arguments;
  std::vector<char*> argv = Pointers(arguments);
  std::vector<std::string> environment;
  std::vector<char*> envp;
  if (plan.environment) {
    environment = *plan.environment;
    envp = Pointers(environment);
  }
  pid_t pid = 0;
  int error = ::posix_spawn(&pid, plan.program.c_str(), actions.Get(), attributes.Get(),
                            argv.data(), plan.environment ? envp.data() : environ);
  if (error != 0) return {.error = error};
  return {.pid = pid};
}

}  // namespace corv::device
