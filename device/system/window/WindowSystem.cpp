/*
 * Builds the parts of the window system, connects them and takes them down in order. The
 * constructor registers the built-in classes and gives the message queues callbacks into the
 * window manager; JoinDevice adds the link to other processes' windows. Keys and dumps are carried
 * to the thread that owns the window concerned, since its behaviour runs only there. Changes among
 * the top-level windows arrive through one observer, which passes them to the other processes and
 * opens the screen's display when the first window appears.
 */
#include "device/system/window/WindowSystem.h"

#include <iostream>
#include <utility>

#include "device/system/kernel/DeviceMessageQueue.h"
#include "device/system/kernel/LastError.h"
#include "device/system/peers/CrossProcessWindows.h"
#include "device/system/screen/PangoTextMeasure.h"
#include "device/system/window/DeviceDialogManager.h"
#include "device/system/window/DeviceGdi.h"
#include "device/system/window/DevicePhoneShell.h"
#include "device/system/window/DeviceResources.h"
#include "device/system/window/DeviceWindowManager.h"
#include "device/system/window/MenuBar.h"
#include "device/system/window/ScreenDisplay.h"
#include "device/system/window/SentCalls.h"
#include "device/system/window/ThreadCall.h"
#include "device/system/window/WindowClasses.h"
#include "device/system/window/WindowDump.h"
#include "device/system/window/controls/ButtonControl.h"
#include "device/system/window/controls/DateTimePicker.h"
#include "device/system/window/controls/EditControl.h"
#include "device/system/window/controls/ListBoxControl.h"
#include "device/system/window/controls/StaticControl.h"
#include "device/system/window/controls/UpDownControl.h"
#include "platform/WindowDialogs.h"

namespace corv::device {
namespace {

// A built-in control class whose windows each get a new control of type T.
template <typename T>
WindowClass ControlClass(const char16_t* name, WindowServices& services) {
  WindowClass control;
  control.name = name;
  // The factory keeps a reference to the services and not a copy, so they must outlive the
  // registered class.
  control.factory = [&services](HWND window, const CREATESTRUCTW&) {
    return std::make_shared<T>(services, window);
  };
  return control;
}

}  // namespace

// The services hold references to the dialogs and the shell, so they are put together after both.
// The dialog manager and the shell are therefore given a reference that they can keep but not yet
// read through while they are being constructed.
WindowSystem::WindowSystem(DeviceMessageQueue& queues, Clock* clock,
                           std::unique_ptr<TextMeasure> textMeasure, Journal* journal)
    : queues(queues),
      text(std::make_shared<TextEngine>()),
      measure(textMeasure != nullptr ? std::move(textMeasure)
                                     : std::make_unique<PangoTextMeasure>(text)),
      sent(std::make_unique<SentCalls>(queues)),
      gdi(std::make_unique<DeviceGdi>()),
      resources(std::make_unique<DeviceResources>(*gdi)),
      classes(std::make_unique<WindowClasses>()),
      windows(std::make_unique<DeviceWindowManager>(queues, *classes, *sent)),
      dialogs(std::make_unique<DeviceDialogManager>(services)),
      shell(std::make_unique<DevicePhoneShell>(services)),
      services{queues, *windows, *gdi, *resources, *dialogs, *shell, *measure, clock, journal} {
  classes->Register(ControlClass<StaticControl>(u"static", services));
  classes->Register(ControlClass<EditControl>(u"edit", services));
  classes->Register(ControlClass<ListBoxControl>(u"listbox", services));
  classes->Register(ControlClass<ButtonControl>(u"button", services));
  classes->Register(ControlClass<UpDownControl>(UPDOWN_CLASSW, services));
  classes->Register(ControlClass<DateTimePicker>(DATETIMEPICK_CLASSW, services));

  WindowClass dialog;
  dialog.name = u"Dialog";
  dialog.isDialog = true;
  dialog.factory = [this](HWND, const CREATESTRUCTW& creation) {
    auto* given = static_cast<DialogCreation*>(creation.lpCreateParams);
    DialogCreation taken;
    if (given != nullptr) {
      // The font is taken out of the caller's structure, leaving null there, so that it has one
      // owner: the new dialog. The procedure and base units are simply copied.
      taken = DialogCreation{given->procedure, std::exchange(given->ownedFont, nullptr),
                             given->baseUnits};
    } else {
      // A dialog window made without creation data has no procedure or font of its own and is
      // measured by the system font.
      taken.baseUnits = measure->FontBaseUnits(SystemFont());
    }
    return std::make_shared<DialogWindow>(services, std::move(taken));
  };
  classes->Register(std::move(dialog));

  WindowClass menuBar;
  menuBar.name = u"menu_worker";
  // This keeps the bar from becoming the foreground window: Activate and the search in
  // PassForegroundLocked both pass over windows that are not activatable.
  menuBar.activatable = false;
  menuBar.factory = [this](HWND window, const CREATESTRUCTW& creation) {
    auto* given = static_cast<MenuBarCreation*>(creation.lpCreateParams);
    // A bar made without creation data starts with no items.
    return std::make_shared<MenuBar>(
        services, window, given != nullptr ? given->items : std::vector<MenuItemResource>{});
  };
  classes->Register(std::move(menuBar));

  // These callbacks capture this object, so the destructor has to clear them before the window
  // manager goes.
  queues.SetWindowDispatcher(
      [this](const MSG& message) { return windows->DispatchPosted(message); });
  queues.SetWindowResolver([this](HWND window) { return windows->ThreadOf(window); });
  windows->SetTopLevelObserver([this](bool cameForward) { TopLevelsChanged(cameForward); });
}

WindowSystem::~WindowSystem() {
  // The screen's window and the other processes' requests use the windows: they go
  // before them.
  {
    std::lock_guard lock(displayMutex);
    // Set under the lock so that a late TopLevelsChanged cannot open a new display during the
    // teardown.
    displayTried = true;
    display.reset();
  }
  // The peers are stopped first but destroyed only after the window manager and the queues have
  // let go of them, since the forwarder and the remote windows both use that object.
  if (peers != nullptr) peers->Stop();
  windows->SetTopLevelObserver(nullptr);
  windows->SetRemoteWindows(nullptr);
  queues.SetWindowForwarder(nullptr);
  peers.reset();
  queues.SetWindowDispatcher(nullptr);
  queues.SetWindowResolver(nullptr);
  windows.reset();
}

void WindowSystem::JoinDevice(const DeviceRoot& root, const std::string& processName) {
  peers = std::make_unique<CrossProcessWindows>(*this, root, processName, services.journal);
  windows->SetRemoteWindows(peers.get());
  queues.SetWindowForwarder(
      [this](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<BOOL> {
        // An empty result means that the handle is not another process's and the forwarder leaves
        // the message alone; TRUE or FALSE is the outcome of posting it there.
        if (!IsOtherProcessHandle(window)) return std::nullopt;
        DWORD error = ERROR_SUCCESS;
        if (peers->Post(window, message, wParam, lParam, error)) return TRUE;
        SetThreadLastError(error);
        return FALSE;
      });
  // Windows made before joining are registered now.
  TopLevelsChanged(false);
}

void WindowSystem::TopLevelsChanged(bool cameForward) {
  if (peers != nullptr) peers->TopLevelsChanged(cameForward);
  // The screen's window opens with the process's first window, when it is asked for.
  std::lock_guard lock(displayMutex);
  // Leaving here because the display is not wanted or no window exists yet does not set
  // displayTried, so a later change tries again.
  if (displayTried || !ScreenDisplay::Wanted() || windows->TopLevelWindows().empty()) return;
  // Set before opening, so a failed attempt is reported once and not repeated with each change.
  // The program goes on without the display.
  displayTried = true;
  std::string error;
  display = ScreenDisplay::Open(*this, error);
  if (display == nullptr) std::cerr << "corvane: " << error << "\n";
}

// The platform gets plain pointers and owns none of these parts, so it must not use them after
// this object is destroyed.
void WindowSystem::Bind(Platform& platform) {
  platform.windows = windows.get();
  platform.dialogs = dialogs.get();
  platform.gdi = gdi.get();
  platform.resources = resources.get();
  platform.phoneShell = shell.get();
}

// False means that there is no foreground window or that its thread did not answer within
// kWindowPatience. True means that the key was routed, not that a window has handled it, as most
// keys are only posted. The key is captured by value because the call may outlast the wait.
bool WindowSystem::SendKey(const KeyPress& key) {
  DWORD thread = windows->ThreadOf(windows->GetForegroundWindow());
  if (thread == 0) return false;
  std::function<bool()> route = [this, key] {
    RouteKey(key);
    return true;
  };
  return CallOnThread(queues, thread, std::move(route), kWindowPatience).value_or(false);
}

// An open pop-up menu comes first and takes whatever key arrives. Then the soft keys and Back go
// to the menu bar, and what remains goes to a control or the window. This must run on the
// foreground window's thread, because it calls the bar directly.
void WindowSystem::RouteKey(const KeyPress& key) {
  HWND top = windows->GetForegroundWindow();
  if (top == nullptr) return;
  // The foreground went to another thread's window meanwhile: the key follows it.
  if (DWORD thread = windows->ThreadOf(top); thread != CurrentThreadId()) {
    // The call is posted without waiting, and the routing starts afresh there, with the foreground
    // looked up again.
    queues.PostCall(thread, [this, key] { RouteKey(key); });
    return;
  }
  auto bar = windows->BehaviourAs<MenuBar>(shell->SHFindMenuBar(top));
  if (bar != nullptr && bar->PopupOpen()) {
    bar->PopupKey(key);
    return;
  }
  switch (key.key) {
    case PhoneKey::Soft1:
    case PhoneKey::Soft2:
      // Without a menu bar a soft key does nothing.
      if (bar != nullptr) bar->PressSoftKey(key.key == PhoneKey::Soft1 ? 0 : 1);
      return;
    case PhoneKey::Back:
      if (bar != nullptr) {
        bar->PressBack();
      } else {
        // Without a bar, Back acts like a Cancel button: the window gets the IDCANCEL command.
        queues.PostMessageW(top, WM_COMMAND, IDCANCEL, 0);
      }
      return;
    default:
      break;
  }
  // The other keys are the focused control's, or the window's when no control of it
  // has the focus.
  HWND target = windows->FocusOfThreadOf(top);
  // The focus belongs to the thread, which may own several top-level windows. A focus inside
  // another of them is passed over, so the key stays with the foreground window.
  if (target == nullptr || (target != top && !windows->IsChild(top, target))) target = top;
  if (key.key == PhoneKey::Text) {
    // Each UTF-16 unit is a message of its own, so a character outside the basic plane arrives as
    // two WM_CHAR messages, high surrogate first.
    for (char16_t unit : key.text) queues.PostMessageW(target, WM_CHAR, unit, 0);
    return;
  }
  // The action key is the starting value, and it stays for a key that is not one of the four
  // arrows below.
  UINT virtualKey = VK_TACTION;
  switch (key.key) {
    case PhoneKey::Up:
      virtualKey = VK_UP;
      break;
    case PhoneKey::Down:
      virtualKey = VK_DOWN;
      break;
    case PhoneKey::Left:
      virtualKey = VK_LEFT;
      break;
    case PhoneKey::Right:
      virtualKey = VK_RIGHT;
      break;
    default:
      break;
  }
  queues.PostMessageW(target, WM_KEYDOWN, virtualKey, 0);
}

// The text is built on the window's own thread. An unknown window, a thread that does not answer
// in time and a window that goes before the dump runs all give an empty result.
std::optional<std::string> WindowSystem::Dump(HWND topLevel) {
  DWORD thread = windows->ThreadOf(topLevel);
  if (thread == 0) return std::nullopt;
  std::function<std::string()> dump = [this, topLevel] { return DumpWindow(services, topLevel); };
  std::optional<std::string> dumped =
      CallOnThread(queues, thread, std::move(dump), kWindowPatience);
  if (!dumped || dumped->empty()) return std::nullopt;
  return dumped;
}

}  // namespace corv::device
