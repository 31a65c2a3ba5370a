// The window manager's classes, creation and destruction, messages, texts and window
// values; geometry and activation are in their own files.
#include "device/system/window/DeviceWindowManager.h"

#include <unistd.h>

#include <algorithm>

#include "device/system/kernel/DeviceMessageQueue.h"
#include "device/system/kernel/LastError.h"
#include "device/system/window/SentCalls.h"
#include "device/system/window/ThreadCall.h"
#include "text/WideText.h"

namespace corv::device {
namespace {

// The behaviour of a window of a registered class: its procedure.
class ProcedureBehaviour final : public WindowBehaviour {
 public:
  explicit ProcedureBehaviour(WNDPROC procedure) : procedure(procedure) {}
  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    // The procedure was fixed when this object was made, so a class found later under the same
    // name has no effect on windows that already exist.
    return procedure(window, message, wParam, lParam);
  }

 private:
  WNDPROC procedure;
};

// The slot of a dialog window value; none for an index that names no slot.
std::optional<std::size_t> DialogSlot(int index) {
  // The platform defines these indexes as byte offsets, 0, 8 and 16 where pointers take 8 bytes,
  // so they must be mapped to the positions 0, 1 and 2 of a record's dialogSlots before use.
  if (index == DWLP_MSGRESULT) return 0;
  if (index == DWLP_DLGPROC) return 1;
  if (index == DWLP_USER) return 2;
  return std::nullopt;
}

}  // namespace

// The upper 32 bits of a handle carry a process id. In process 1234 (0x4D2) the handle
// 0x000004D200000007 is local, and the same low half under another nonzero upper half is foreign.
// A zero upper half, null included, counts as local and is looked up in this process's tree.
bool IsOtherProcessHandle(HWND window) {
  std::uint64_t process = reinterpret_cast<std::uintptr_t>(window) >> 32;
  return process != 0 && process != static_cast<std::uint64_t>(::getpid());
}

DeviceWindowManager::DeviceWindowManager(DeviceMessageQueue& queues, WindowClasses& classes,
                                         SentCalls& sent)
    : queues(queues), classes(classes), sent(sent) {}

// An empty function is stored as a null pointer, which leaves NotifyTopLevels a single test.
// Replacing the observer doesn't wait for a call in progress: the old one may still be running
// when this returns.
void DeviceWindowManager::SetTopLevelObserver(TopLevelObserver next) {
  std::lock_guard lock(observerMutex);
  observer = next ? std::make_shared<TopLevelObserver>(std::move(next)) : nullptr;
}

void DeviceWindowManager::NotifyTopLevels(bool cameForward) {
  std::shared_ptr<TopLevelObserver> current;
  {
    // Only the pointer is copied under the lock. The copy keeps the function alive if it is
    // replaced meanwhile, and the observer may itself call SetTopLevelObserver without
    // deadlocking.
    std::lock_guard lock(observerMutex);
    current = observer;
  }
  if (current != nullptr) (*current)(cameForward);
}

// Only the name and the procedure are taken from the structure; its other fields have no effect
// here. A missing structure, procedure or name is refused before the class table is touched.
ATOM DeviceWindowManager::RegisterClassW(const WNDCLASSW* windowClass) {
  if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr ||
      WideLength(windowClass->lpszClassName) == 0) {
    return Fail<ATOM>(ERROR_INVALID_PARAMETER, 0);
  }
  WindowClass registered;
  registered.name = std::u16string(WideView(windowClass->lpszClassName));
  registered.procedure = windowClass->lpfnWndProc;
  ATOM atom = classes.Register(std::move(registered));
  return atom == 0 ? Fail<ATOM>(ERROR_CLASS_ALREADY_EXISTS, 0) : atom;
}

HWND DeviceWindowManager::CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName,
                                          DWORD style, int x, int y, int width, int height,
                                          HWND parent, HMENU menu, HINSTANCE instance,
                                          LPVOID parameter) {
  std::optional<WindowClass> windowClass = classes.Find(WideView(className));
  if (!windowClass) return Fail<HWND>(ERROR_CANNOT_FIND_WND_CLASS, nullptr);
  bool child = (style & WS_CHILD) != 0;
  // A thread that owns windows has its queue from now on, as on the platform, so
  // that what is posted to them before it first pumps waits there. Peeking without
  // removing makes it.
  MSG ignored;
  queues.PeekMessageW(&ignored, nullptr, 0, 0, PM_NOREMOVE);
  HWND window = nullptr;
  {
    // The parent is checked and the record added under one lock. DestroyWindow sets its destroying
    // mark under the same lock, so a parent can't start to go between the two steps.
    auto lock = tree.Lock();
    WindowRecord* parentRecord = tree.Find(parent);
    if (parent != nullptr && (parentRecord == nullptr || parentRecord->destroying)) {
      return Fail<HWND>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
    }
    // A null parent is fine for a top-level window but not for a child. A parent that is given but
    // unknown has already failed above with a different error.
    if (child && parentRecord == nullptr) return Fail<HWND>(ERROR_INVALID_PARAMETER, nullptr);
    auto record = std::make_unique<WindowRecord>();
    record->className = windowClass->name;
    record->text = std::u16string(WideView(windowName));
    record->style = style;
    record->exStyle = exStyle;
    // For a child the menu argument carries the control's number, so a menu value of 5 gives the
    // id 5. A top-level window's id is 0.
    record->id = child ? static_cast<int>(reinterpret_cast<std::intptr_t>(menu)) : 0;
    // A negative size counts as zero: x = 10 with width = -5 gives left = right = 10.
    record->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    record->parent = child ? parent : nullptr;
    // A top-level window's owner is the top-level window of the one it names.
    record->owner = child ? nullptr : tree.TopLevelOf(parent);
    // The creating thread owns the window for good: SendMessageW runs its behaviour there, and
    // DestroyWindow refuses other threads.
    record->threadId = CurrentThreadId();
    record->instance = instance;
    record->procedure = windowClass->procedure;
    record->isDialog = windowClass->isDialog;
    record->activatable = windowClass->activatable;
    window = tree.Add(std::move(record));
  }
  // The structure holds the arguments as the caller passed them, so a width of -5 is still -5 here
  // although the record has a zero width. It lives on this stack frame, so a pointer to it is good
  // only during the factory call and WM_CREATE.
  CREATESTRUCTW creation;
  creation.lpCreateParams = parameter;
  creation.hInstance = instance;
  creation.hMenu = menu;
  creation.hwndParent = parent;
  creation.cx = width;
  creation.cy = height;
  creation.x = x;
  creation.y = y;
  creation.style = static_cast<LONG>(style);
  creation.lpszName = windowName;
  creation.lpszClass = className;
  creation.dwExStyle = exStyle;
  // The window is already in the tree, so the factory works with a real handle. The lock isn't
  // held while it runs.
  std::shared_ptr<WindowBehaviour> behaviour =
      windowClass->factory ? windowClass->factory(window, creation)
                           : std::make_shared<ProcedureBehaviour>(windowClass->procedure);
  if (behaviour == nullptr) {
    DestroyWindow(window);
    return Fail<HWND>(ERROR_INVALID_PARAMETER, nullptr);
  }
  {
    auto lock = tree.Lock();
    tree.Find(window)->behaviour = behaviour;
  }
  // An answer of -1 to WM_CREATE refuses the window. The behaviour is in place by then, so it
  // still receives WM_DESTROY while the window is taken down.
  if (SendMessageW(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&creation)) == -1) {
    DestroyWindow(window);
    return Fail<HWND>(ERROR_INVALID_PARAMETER, nullptr);
  }
  if (!child && (style & WS_VISIBLE) != 0) {
    Activate(window);
  } else if (!child) {
    NotifyTopLevels(false);
  }
  return window;
}

// The record stays in the tree until every message has been handled, so a WM_DESTROY handler can
// still read the window's text and children. Only the owning thread may call this.
BOOL DeviceWindowManager::DestroyWindow(HWND window) {
  {
    auto lock = tree.Lock();
    WindowRecord* record = tree.Find(window);
    if (record == nullptr || record->destroying) {
      return Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    }
    if (record->threadId != CurrentThreadId()) return Fail<BOOL>(ERROR_ACCESS_DENIED, FALSE);
    // From here a nested DestroyWindow from a handler fails instead of recursing, and
    // CreateWindowExW accepts no new window under this one.
    record->destroying = true;
  }
  // Owned windows go first, then the window gets WM_DESTROY before its children do.
  for (HWND owned : OwnedWindows(window)) DestroyWindow(owned);
  SendMessageW(window, WM_DESTROY, 0, 0);
  DestroyChildren(window);
  // This comes before the removal because the record that names the owner must still be in the
  // tree.
  PassForeground(window);
  std::unique_ptr<WindowRecord> removed;
  {
    auto lock = tree.Lock();
    removed = tree.Remove(window);
  }
  // The parent has to be read before the reset below frees the record. An owned window has no
  // parent and so counts as top-level.
  bool topLevel = removed != nullptr && removed->parent == nullptr;
  // The behaviour is released here, outside the lock, unless a message of the window
  // is still being handled further up the stack.
  removed.reset();
  if (topLevel) NotifyTopLevels(false);
  return TRUE;
}

// Messages go down the tree and removal comes back up: if A holds B and B holds C, WM_DESTROY
// reaches A, B, C and the records go in the order C, B, A. Unlike DestroyWindow, this has no
// thread check, and SendMessageW takes the message to the child's own thread.
void DeviceWindowManager::DestroyChildren(HWND window) {
  for (HWND child : Children(window)) {
    {
      auto lock = tree.Lock();
      WindowRecord* record = tree.Find(child);
      // The loop runs over a copy of the child list, and the handler of an earlier sibling may
      // have destroyed this one already.
      if (record == nullptr || record->destroying) continue;
      record->destroying = true;
    }
    SendMessageW(child, WM_DESTROY, 0, 0);
    DestroyChildren(child);
    // Declared outside the locked block so that the record, and a behaviour it may be the last to
    // hold, is freed after the lock is released.
    std::unique_ptr<WindowRecord> removed;
    {
      auto lock = tree.Lock();
      removed = tree.Remove(child);
    }
  }
}

BOOL DeviceWindowManager::IsWindow(HWND window) {
  // The atomic pointer is read once into a local, so the test and the call use the same value even
  // if SetRemoteWindows changes it in between.
  if (RemoteWindows* remote = remoteWindows; remote != nullptr && IsOtherProcessHandle(window)) {
    return remote->IsWindow(window) ? TRUE : FALSE;
  }
  auto lock = tree.Lock();
  // A window being destroyed still counts as a window until its record is removed.
  return tree.Find(window) != nullptr ? TRUE : FALSE;
}

LRESULT DeviceWindowManager::SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (RemoteWindows* remote = remoteWindows; remote != nullptr && IsOtherProcessHandle(window)) {
    DWORD error = ERROR_SUCCESS;
    std::optional<LRESULT> answer = remote->Send(window, message, wParam, lParam, error);
    // An answer of 0 is still an answer; only an empty result sets the last error.
    return answer ? *answer : Fail<LRESULT>(error, 0);
  }
  DWORD owner = 0;
  std::shared_ptr<WindowBehaviour> behaviour;
  {
    auto lock = tree.Lock();
    WindowRecord* record = tree.Find(window);
    if (record == nullptr) return Fail<LRESULT>(ERROR_INVALID_WINDOW_HANDLE, 0);
    owner = record->threadId;
    // Holding a share of the behaviour lets it run without the lock and keeps it alive even if the
    // handler destroys its own window.
    behaviour = record->behaviour;
  }
  // On the owner's thread the delivered call enters SendMessageW again and looks the window up
  // afresh, so a window that went in the meantime fails there instead of being used.
  if (owner != CurrentThreadId()) {
    // The owner's thread runs it; while this thread waits, it answers what is sent
    // to its own windows.
    std::optional<std::future<LRESULT>> result =
        sent.Deliver(owner, [=, this] { return SendMessageW(window, message, wParam, lParam); });
    if (!result) return Fail<LRESULT>(ERROR_INVALID_WINDOW_HANDLE, 0);
    // A wait that ends without a result reads as 0, the same as a procedure that answered 0.
    return sent.Await(*result).value_or(0);
  }
  // A window has no behaviour between being added to the tree and the end of its factory call in
  // CreateWindowExW; messages sent then get the default handling.
  if (behaviour == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return behaviour->Handle(window, message, wParam, lParam);
}

LRESULT DeviceWindowManager::DispatchPosted(const MSG& message) {
  // A posted message may outlive its window. ThreadOf then gives 0, the message is dropped, and no
  // last error is set.
  if (ThreadOf(message.hwnd) != CurrentThreadId()) return 0;
  return SendMessageW(message.hwnd, message.message, message.wParam, message.lParam);
}

LRESULT DeviceWindowManager::DefWindowProcW(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  // WM_CLOSE and WM_SETTEXT come before the shared lock below because they go on to run procedures
  // or the observer, which must happen with the tree unlocked.
  if (message == WM_CLOSE) {
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_SETTEXT) {
    bool topLevel = false;
    {
      auto lock = tree.Lock();
      WindowRecord* record = tree.Find(window);
      if (record == nullptr) return 0;
      record->text = std::u16string(WideView(reinterpret_cast<LPCWSTR>(lParam)));
      topLevel = record->parent == nullptr;
    }
    // The other processes find top-level windows by their titles.
    if (topLevel) NotifyTopLevels(false);
    // SetWindowTextW takes this nonzero answer as success.
    return TRUE;
  }
  auto lock = tree.Lock();
  WindowRecord* record = tree.Find(window);
  if (record == nullptr) return 0;
  switch (message) {
    case WM_GETTEXT:
      if (wParam == 0 || lParam == 0) return 0;
      return static_cast<LRESULT>(
          CopyTruncated(record->text, reinterpret_cast<LPWSTR>(lParam), wParam));
    case WM_GETTEXTLENGTH:
      // The length is in UTF-16 units without the terminator: "abc" gives 3, and a character
      // outside the basic plane counts as 2.
      return static_cast<LRESULT>(record->text.size());
    case WM_SETFONT:
      record->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(record->font);
    default:
      return 0;
  }
}

HWND DeviceWindowManager::GetWindow(HWND window, UINT relation) {
  auto lock = tree.Lock();
  WindowRecord* record = tree.Find(window);
  if (record == nullptr) return Fail<HWND>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
  if (relation == GW_CHILD) return record->children.empty() ? nullptr : record->children.front();
  if (relation == GW_OWNER) return record->owner;
  const std::vector<HWND>* siblings = tree.Siblings(window);
  if (siblings == nullptr || siblings->empty()) return nullptr;
  auto place = std::find(siblings->begin(), siblings->end(), window);
  // With siblings A, B, C, asking from B gives C as next and A as previous. Going past either end
  // gives null without setting the last error, while an unknown relation does set it.
  switch (relation) {
    case GW_HWNDFIRST:
      return siblings->front();
    case GW_HWNDLAST:
      return siblings->back();
    case GW_HWNDNEXT:
      return place + 1 < siblings->end() ? *(place + 1) : nullptr;
    case GW_HWNDPREV:
      return place > siblings->begin() ? *(place - 1) : nullptr;
    default:
      return Fail<HWND>(ERROR_INVALID_PARAMETER, nullptr);
  }
}

HWND DeviceWindowManager::GetParent(HWND window) {
  auto lock = tree.Lock();
  WindowRecord* record = tree.Find(window);
  if (record == nullptr) return Fail<HWND>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
  // CreateWindowExW fills in either the parent or the owner, so a child yields its parent and a
  // top-level window its owner, or null if it has none.
  return record->parent != nullptr ? record->parent : record->owner;
}

int DeviceWindowManager::GetClassNameW(HWND window, LPWSTR className, int maxCount) {
  std::optional<std::u16string> name;
  if (RemoteWindows* remote = remoteWindows; remote != nullptr && IsOtherProcessHandle(window)) {
    name = remote->ClassName(window);
  } else {
    auto lock = tree.Lock();
    if (WindowRecord* record = tree.Find(window); record != nullptr) name = record->className;
  }
  // The handle is judged before the buffer, so a call with both wrong reports the handle.
  if (!name) return Fail<int>(ERROR_INVALID_WINDOW_HANDLE, 0);
  if (className == nullptr || maxCount <= 0) return Fail<int>(ERROR_INSUFFICIENT_BUFFER, 0);
  return static_cast<int>(CopyTruncated(*name, className, static_cast<std::size_t>(maxCount)));
}

int DeviceWindowManager::GetWindowTextW(HWND window, LPWSTR text, int maxCount) {
  if (text == nullptr || maxCount <= 0) return 0;
  // The buffer is made an empty string first, so it is readable even when the message fails or the
  // procedure writes nothing.
  text[0] = 0;
  return static_cast<int>(SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                       reinterpret_cast<LPARAM>(text)));
}

int DeviceWindowManager::GetWindowTextLengthW(HWND window) {
  return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}

BOOL DeviceWindowManager::SetWindowTextW(HWND window, LPCWSTR text) {
  // Checked up front so that a bad handle gets its own error; after that, a FALSE comes from the
  // answer to WM_SETTEXT.
  if (!IsWindow(window)) return Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

int DeviceWindowManager::GetDlgCtrlID(HWND window) {
  auto lock = tree.Lock();
  WindowRecord* record = tree.Find(window);
  if (record == nullptr) return Fail<int>(ERROR_INVALID_WINDOW_HANDLE, 0);
  return record->id;
}

LONG DeviceWindowManager::GetWindowLongW(HWND window, int index) {
  return static_cast<LONG>(GetWindowLongPtrW(window, index));
}

LONG DeviceWindowManager::SetWindowLongW(HWND window, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrW(window, index, value));
}

LONG_PTR DeviceWindowManager::GetWindowLongPtrW(HWND window, int index) {
  auto lock = tree.Lock();
  WindowRecord* record = tree.Find(window);
  if (record == nullptr) return Fail<LONG_PTR>(ERROR_INVALID_WINDOW_HANDLE, 0);
  switch (index) {
    case GWL_STYLE:
      // Going through LONG keeps the platform's signed result: a style with its top bit set, such
      // as WS_POPUP, comes back negative.
      return static_cast<LONG>(record->style);
    case GWL_EXSTYLE:
      return static_cast<LONG>(record->exStyle);
    case GWL_ID:
      return record->id;
    case GWL_USERDATA:
      return record->userData;
    case GWL_WNDPROC:
      return reinterpret_cast<LONG_PTR>(record->procedure);
    default:
      break;
  }
  std::optional<std::size_t> slot = DialogSlot(index);
  // Only windows of a dialog class have these slots, so DWLP_USER on an ordinary window is an
  // invalid index.
  if (!record->isDialog || !slot) return Fail<LONG_PTR>(ERROR_INVALID_INDEX, 0);
  return record->dialogSlots[*slot];
}

// Only the stored field changes: no message is sent and the observer isn't called. GWL_WNDPROC can
// be read but not set, as a window's behaviour is fixed at creation. A returned 0 may be the
// previous value, so the last error is what tells a failure.
LONG_PTR DeviceWindowManager::SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  auto lock = tree.Lock();
  WindowRecord* record = tree.Find(window);
  if (record == nullptr) return Fail<LONG_PTR>(ERROR_INVALID_WINDOW_HANDLE, 0);
  auto exchange = [](auto& field, auto next) {
    auto previous = field;
    field = next;
    return previous;
  };
  switch (index) {
    case GWL_STYLE:
      return static_cast<LONG>(exchange(record->style, static_cast<DWORD>(value)));
    case GWL_EXSTYLE:
      return static_cast<LONG>(exchange(record->exStyle, static_cast<DWORD>(value)));
    case GWL_ID:
      return exchange(record->id, static_cast<int>(value));
    case GWL_USERDATA:
      return exchange(record->userData, value);
    default:
      break;
  }
  std::optional<std::size_t> slot = DialogSlot(index);
  if (!record->isDialog || !slot) return Fail<LONG_PTR>(ERROR_INVALID_INDEX, 0);
  return exchange(record->dialogSlots[*slot], value);
}

DWORD DeviceWindowManager::ThreadOf(HWND window) {
  auto lock = tree.Lock();
  WindowRecord* record = tree.Find(window);
  return record == nullptr ? 0 : record->threadId;
}

std::shared_ptr<WindowBehaviour> DeviceWindowManager::BehaviourOf(HWND window) {
  auto lock = tree.Lock();
  WindowRecord* record = tree.Find(window);
  return record == nullptr ? nullptr : record->behaviour;
}

std::optional<WindowRecord> DeviceWindowManager::Snapshot(HWND window) {
  auto lock = tree.Lock();
  WindowRecord* record = tree.Find(window);
  if (record == nullptr) return std::nullopt;
  // The copy shares the behaviour pointer and so keeps the behaviour alive. The other fields may
  // be out of date as soon as the lock is released.
  return *record;
}

std::vector<HWND> DeviceWindowManager::Children(HWND window) {
  auto lock = tree.Lock();
  WindowRecord* record = tree.Find(window);
  // The list is returned by value so that callers can walk it while windows are being added or
  // destroyed.
  return record == nullptr ? std::vector<HWND>{} : record->children;
}

bool DeviceWindowManager::IsChild(HWND parent, HWND window) {
  auto lock = tree.Lock();
  return tree.IsDescendant(parent, window);
}

// The list and the foreground are read under one lock, so they describe the same moment.
std::vector<TopLevelWindow> DeviceWindowManager::TopLevelWindows(HWND* foreground) {
  auto lock = tree.Lock();
  std::vector<TopLevelWindow> windows;
  for (HWND window : tree.TopLevels()) {
    WindowRecord* record = tree.Find(window);
    // Windows left behind by a thread that ended are nobody's to show.
    if (record->destroying || !queues.HasQueue(record->threadId)) continue;
    windows.push_back(TopLevelWindow{window, record->threadId, record->className, record->text,
                                     (record->style & WS_VISIBLE) != 0, record->activatable});
  }
  if (foreground != nullptr) {
    // The foreground must pass the same two tests as the listed windows; otherwise null is
    // reported.
    WindowRecord* record = tree.Find(tree.Foreground());
    *foreground = record != nullptr && !record->destroying && queues.HasQueue(record->threadId)
                      ? record->handle
                      : nullptr;
  }
  return windows;
}

std::vector<HWND> DeviceWindowManager::OwnedWindows(HWND owner) {
  auto lock = tree.Lock();
  std::vector<HWND> owned;
  for (HWND window : tree.TopLevels()) {
    // Windows without an owner store null, so without the second test a null argument would match
    // all of them.
    if (WindowRecord* record = tree.Find(window); record->owner == owner && owner != nullptr) {
      owned.push_back(window);
    }
  }
  return owned;
}

}  // namespace corv::device
