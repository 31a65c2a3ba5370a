/*
 * Holds the window records in a map by handle, and keeps nesting and stacking as lists of handles:
 * a child list in each parent's record and one list for the top-level windows. Add puts a record
 * into the map and into one list; Remove takes it out of both and clears the focus, active and
 * foreground entries that name it. The Place methods reorder whichever list Siblings picks. Walks
 * up the tree go from parent handle to parent handle through Find, so they end where a handle is
 * no longer in the map. Only Lock touches the mutex; the other methods rely on the caller holding
 * it.
 */
#include "device/system/window/WindowTree.h"

#include <unistd.h>

#include <algorithm>

namespace corv::device {
namespace {

void Erase(std::vector<HWND>& list, HWND window) {
  list.erase(std::remove(list.begin(), list.end(), window), list.end());
}

}  // namespace

// Process 0x1234 gives its first window the handle 0x0000123400000010: the process id above bit
// 32, index 1 shifted by four below it.
WindowTree::WindowTree() : processPart(static_cast<std::uint64_t>(::getpid()) << 32) {}

std::unique_lock<std::mutex> WindowTree::Lock() const { return std::unique_lock(mutex); }

WindowRecord* WindowTree::Find(HWND window) {
  auto found = windows.find(window);
  return found == windows.end() ? nullptr : found->second.get();
}

HWND WindowTree::Add(std::unique_ptr<WindowRecord> record) {
  // Handles step by 16 so that the low bits stay free: the platform sets the lowest
  // one to ask for a window's most recent owned window.
  HWND handle = reinterpret_cast<HWND>(processPart | (++lastIndex << 4));
  record->handle = handle;
  if (record->parent != nullptr) {
    // A parent that is not null must already be in the tree.
    Find(record->parent)->children.push_back(handle);
  } else {
    topLevels.insert(topLevels.begin(), handle);
  }
  windows.emplace(handle, std::move(record));
  return handle;
}

std::unique_ptr<WindowRecord> WindowTree::Remove(HWND window) {
  auto found = windows.find(window);
  if (found == windows.end()) return nullptr;
  // The record is moved out before its entry is erased, so erasing does not destroy it while the
  // lock is held.
  std::unique_ptr<WindowRecord> record = std::move(found->second);
  windows.erase(found);
  if (WindowRecord* parent = Find(record->parent); parent != nullptr) {
    Erase(parent->children, window);
  }
  Erase(topLevels, window);
  // Entries are set to null, not erased; Focus and Active answer null either way.
  for (auto& [thread, focused] : focus) {
    if (focused == window) focused = nullptr;
  }
  for (auto& [thread, activated] : active) {
    if (activated == window) activated = nullptr;
  }
  if (foreground == window) foreground = nullptr;
  return record;
}

std::vector<HWND>* WindowTree::Siblings(HWND window) {
  WindowRecord* record = Find(window);
  if (record == nullptr) return nullptr;
  if (record->parent == nullptr) return &topLevels;
  WindowRecord* parent = Find(record->parent);
  return parent == nullptr ? nullptr : &parent->children;
}

void WindowTree::PlaceFirst(HWND window) {
  if (std::vector<HWND>* list = Siblings(window); list != nullptr) {
    Erase(*list, window);
    list->insert(list->begin(), window);
  }
}

void WindowTree::PlaceLast(HWND window) {
  if (std::vector<HWND>* list = Siblings(window); list != nullptr) {
    Erase(*list, window);
    list->push_back(window);
  }
}

void WindowTree::PlaceAfter(HWND window, HWND after) {
  std::vector<HWND>* list = Siblings(window);
  if (list == nullptr || window == after) return;
  auto place = std::find(list->begin(), list->end(), after);
  // An unknown place leaves the order as it was, which is why this is checked before the window is
  // taken out.
  if (place == list->end()) return;
  Erase(*list, window);
  // Taking the window out may shift the others, so the place is looked up again: in [A, B, C],
  // placing A after C goes through [B, C] to [B, C, A].
  place = std::find(list->begin(), list->end(), after);
  list->insert(place + 1, window);
}

bool WindowTree::IsDescendant(HWND ancestor, HWND descendant) {
  for (WindowRecord* record = Find(descendant); record != nullptr; record = Find(record->parent)) {
    // A top-level window's parent is null and would match a null ancestor, hence the test in the
    // answer. A window is not its own descendant.
    if (record->parent == ancestor) return ancestor != nullptr;
  }
  return false;
}

HWND WindowTree::TopLevelOf(HWND window) {
  WindowRecord* record = Find(window);
  while (record != nullptr && record->parent != nullptr) record = Find(record->parent);
  return record == nullptr ? nullptr : record->handle;
}

POINT WindowTree::ClientOrigin(HWND window) {
  POINT origin;
  for (WindowRecord* record = Find(window); record != nullptr; record = Find(record->parent)) {
    // Each rectangle is relative to the parent: a child at (5, 10) in a top-level window at (0,
    // 26) has its origin at (5, 36).
    origin.x += record->rect.left;
    origin.y += record->rect.top;
  }
  return origin;
}

HWND WindowTree::Focus(DWORD threadId) const {
  auto found = focus.find(threadId);
  return found == focus.end() ? nullptr : found->second;
}

void WindowTree::SetFocus(DWORD threadId, HWND window) { focus[threadId] = window; }

HWND WindowTree::Active(DWORD threadId) const {
  auto found = active.find(threadId);
  return found == active.end() ? nullptr : found->second;
}

void WindowTree::SetActive(DWORD threadId, HWND window) { active[threadId] = window; }

}  // namespace corv::device
