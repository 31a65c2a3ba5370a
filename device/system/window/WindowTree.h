// WindowTree: every window of the process by handle, the z-order of the top-level
// windows, and the focus, active and foreground windows. One lock guards all of it;
// callers hold the lock (Lock()) across every use of the tree and of the records it
// gives, and never while a window procedure runs.
//
// Window handles carry the process id in their upper half, so that a handle names
// one window among all the processes of the device.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "device/system/window/WindowRecord.h"

namespace corv::device {

class WindowTree {
 public:
  WindowTree();

  [[nodiscard]] std::unique_lock<std::mutex> Lock() const;

  // The record of a live window; null for any other handle.
  WindowRecord* Find(HWND window);
  // Gives the record a new handle and links it: after its parent's last child, or on
  // top of the top-level windows.
  HWND Add(std::unique_ptr<WindowRecord> record);
  // Unlinks the window and gives its record back, for the caller to release once the
  // lock is given up.
  std::unique_ptr<WindowRecord> Remove(HWND window);

  // Top-level windows, topmost first.
  const std::vector<HWND>& TopLevels() const { return topLevels; }
  // The siblings of a window in child order (top-level windows in z-order); null
  // for a handle that is not a window.
  std::vector<HWND>* Siblings(HWND window);
  // Moves a window among its siblings: to the front (first child, topmost), to the
  // back, or right after another sibling.
  void PlaceFirst(HWND window);
  void PlaceLast(HWND window);
  void PlaceAfter(HWND window, HWND after);

  // True when descendant lies below ancestor (at any depth).
  bool IsDescendant(HWND ancestor, HWND descendant);
  // The top-level window that a window belongs to (itself for a top-level one).
  HWND TopLevelOf(HWND window);
  // The top-left of a window's client area in screen coordinates.
  POINT ClientOrigin(HWND window);

  HWND Focus(DWORD threadId) const;
  void SetFocus(DWORD threadId, HWND window);
  HWND Active(DWORD threadId) const;
  void SetActive(DWORD threadId, HWND window);
  HWND Foreground() const { return foreground; }
  void SetForeground(HWND window) { foreground = window; }

 private:
  mutable std::mutex mutex;
  std::uint64_t processPart;
  std::uint64_t lastIndex = 0;
  std::map<HWND, std::unique_ptr<WindowRecord>> windows;
  std::vector<HWND> topLevels;
  std::unordered_map<DWORD, HWND> focus;
  std::unordered_map<DWORD, HWND> active;
  HWND foreground = nullptr;
};

}  // namespace corv::device
