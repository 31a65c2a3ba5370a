// `regsvr`: registers or unregisters a library installed on the device by calling its
// DllRegisterServer or DllUnregisterServer, as the phone's own registration tool does.
#include <cstdio>
#include <iostream>

#include "device/host/Verb.h"
#include "device/system/Device.h"
#include "device/system/process/SharedLibrary.h"
#include "platform/ErrorCodes.h"
#include "text/Utf.h"

namespace corv::host {

void AddRegsvrVerb(CLI::App& app, VerbContext& context) {
  auto* regsvr = app.add_subcommand(
      "regsvr",
      "call DllRegisterServer of a library on the device, e.g. \"\\Program Files\\Corvane\\CorvSMS.dll\"");
  auto* unregister =
      regsvr->add_flag("--unregister")->description("call DllUnregisterServer instead");
  auto* pathOption = regsvr->add_option("PATH", "the library's device path")->required();
  regsvr->callback([&context, unregister, pathOption] {
    device::DeviceRoot root = context.RequireDevice();
    // Done before the library loads, because the library's code runs inside this process, from its
    // load-time initialisers to the entry called below.
    device::BindThisDevice(root.Root(), "corvdevice");
    std::string path = pathOption->as<std::string>();
    auto host = root.ToHostPath(ToUtf16(path));
    if (!host) throw VerbFailure{host.ErrorMessage()};
    std::error_code error;
    // With an error code passed in, this returns false instead of throwing, so a missing file and
    // a folder both end in the message below.
    if (!std::filesystem::is_regular_file(*host, error)) {
      throw VerbFailure{"no library " + path + " on the device"};
    }
    auto library = device::LoadSharedLibrary(*host);
    if (!library) throw VerbFailure{library.ErrorMessage()};
    const char* entry = unregister->count() > 0 ? "DllUnregisterServer" : "DllRegisterServer";
    // The address is only good while the library stays loaded, so library must stay in scope until
    // the call has returned.
    auto call = reinterpret_cast<HRESULT (*)()>(::dlsym(library->Get(), entry));
    if (call == nullptr) throw VerbFailure{path + " has no " + entry};
    HRESULT result = call();
    char code[16];
    // Takes ten characters and a NUL. The cast prints a negative HRESULT as its bits, such as
    // 0x80004005.
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
    std::cout << entry << " of " << path << ": " << code << "\n";
    // FAILED tests the sign, so S_FALSE counts as success and leaves the exit code as it was.
    if (FAILED(result)) context.exitCode = 1;
  });
}

}  // namespace corv::host
