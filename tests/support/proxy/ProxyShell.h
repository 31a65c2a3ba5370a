// ProxyShell: a Shell that forwards every call to an inner one. A test that fails one
// call derives from it and overrides that call alone.
#pragma once

#include "platform/Shell.h"

namespace corv::test {

class ProxyShell : public Shell {
 public:
  explicit ProxyShell(Shell& inner) : inner(inner) {}

  BOOL sndPlaySoundW(LPCWSTR sound, UINT flags) override {
    return inner.sndPlaySoundW(sound, flags);
  }
  HRESULT Vibrate(DWORD noteCount, const VIBRATENOTE* notes, BOOL repeat, DWORD timeout) override {
    return inner.Vibrate(noteCount, notes, repeat, timeout);
  }
  HRESULT VibrateStop() override { return inner.VibrateStop(); }
  BOOL ExitWindowsEx(UINT flags, DWORD reserved) override {
    return inner.ExitWindowsEx(flags, reserved);
  }
  BOOL SHGetSpecialFolderPath(HWND owner, LPWSTR path, int folder, BOOL create) override {
    return inner.SHGetSpecialFolderPath(owner, path, folder, create);
  }
  BOOL ShellExecuteEx(SHELLEXECUTEINFOW* info) override { return inner.ShellExecuteEx(info); }

 protected:
  Shell& inner;
};

}  // namespace corv::test
