// `key`: the phone's keys for the program in front, in order, each handled before
// the next is pressed.
#include <memory>
#include <string>
#include <vector>

#include "device/host/Verb.h"
#include "device/system/peers/ScreenRequests.h"
#include "device/system/window/PhoneKey.h"

namespace corv::host {

void AddKeyVerb(CLI::App& app, VerbContext& context) {
  auto* key = app.add_subcommand(
      "key", "press keys: soft1 soft2 back up down left right action text:STRING");
  // CLI11 fills this list while parsing and then runs the callback, both after this function has
  // returned; the shared pointer keeps it alive until then.
  auto names = std::make_shared<std::vector<std::string>>();
  key->add_option("KEY", *names, "the keys, in order")->required();
  key->callback([&context, names] {
    // The whole list is checked before a key is pressed: `key soft1 bogus` fails without pressing
    // soft1.
    for (const std::string& name : *names) {
      if (!device::ParseKey(name)) {
        throw VerbFailure{
            "unknown key \"" + name +
                "\"; the keys are soft1 soft2 back up down left right action text:STRING",
            2};
      }
    }
    device::DeviceRoot root = context.RequireDevice();
    // The first key that fails ends the run: the ones before it have had their effect, the ones
    // after it are not tried.
    for (const std::string& name : *names) {
      if (Result<void> pressed = device::PressDeviceKey(root, name); !pressed) {
        throw ProgramsFailure(root, pressed.ErrorMessage());
      }
    }
  });
}

}  // namespace corv::host
