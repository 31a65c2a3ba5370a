// `screen`: the foreground (or named) window of the running programs, as its text
// dump or as a PNG of the phone's screen.
#include <fstream>
#include <iostream>

#include "device/host/DeviceHost.h"
#include "device/host/Verb.h"
#include "device/system/peers/ScreenRequests.h"
#include "device/system/peers/WindowRegistry.h"
#include "text/Utf.h"

namespace corv::host {

VerbFailure ProgramsFailure(const device::DeviceRoot& root, const std::string& reason) {
  // Programs started on a stopped device still show their windows.
  if (DeviceHost::IsRunning(root) || !device::ReadWindowRegistry(root).empty()) {
    return VerbFailure{reason};
  }
  return VerbFailure{"the device at " + root.Root().string() +
                     " is not running, and no program shows a window; start it with "
                     "`corvdevice start`"};
}

void AddScreenVerb(CLI::App& app, VerbContext& context) {
  auto* screen = app.add_subcommand("screen", "the window in front: its text tree, or a PNG");
  auto* title =
      screen->add_option("--title", "the window with this title instead of the one in front")
          ->type_name("TITLE");
  auto* png =
      screen->add_option("--png", "write a PNG of the screen to FILE instead")->type_name("FILE");
  screen->callback([&context, title, png] {
    device::DeviceRoot root = context.RequireDevice();
    std::optional<std::u16string> wanted;
    if (title->count() > 0) wanted = ToUtf16(title->as<std::string>());
    Result<device::ShownWindow> shown = device::FindShownWindow(root, wanted);
    if (!shown) throw ProgramsFailure(root, shown.ErrorMessage());
    if (png->count() == 0) {
      Result<std::string> dump = device::DumpShownWindow(root, *shown);
      if (!dump) throw VerbFailure{dump.ErrorMessage()};
      std::cout << *dump;
      return;
    }
    // Without a title the picture is the whole screen; with one, the screen showing
    // that window in front.
    Result<std::vector<std::uint8_t>> image = device::ShownWindowPng(root, *shown, !wanted);
    if (!image) throw VerbFailure{image.ErrorMessage()};
    std::string file = png->as<std::string>();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image->data()),
              static_cast<std::streamsize>(image->size()));
    if (!out.flush()) throw VerbFailure{"cannot write " + file};
  });
}

}  // namespace corv::host
