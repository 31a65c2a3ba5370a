// `run`: starts a program installed on the device.
#include <iostream>

#include "base/KernelHandle.h"
#include "device/host/Verb.h"
#include "device/system/Device.h"
#include "device/system/kernel/DeviceKernel.h"
#include "text/Utf.h"

namespace corv::host {

void AddRunVerb(CLI::App& app, VerbContext& context) {
  auto* run = app.add_subcommand(
      "run", "start a device program, e.g. \"\\Program Files\\Corvane\\Corvane.exe\"");
  auto* pathOption = run->add_option("PATH", "the program's device path")->required();
  auto* lineOption =
      run->add_option("COMMAND-LINE", "the text the program gets as its command line");
  auto* wait = run->add_flag("--wait")->description(
      "wait for the program's end and exit with its exit code");
  run->callback([&context, pathOption, lineOption, wait] {
    std::string path = pathOption->as<std::string>();
    std::string commandLine = lineOption->count() > 0 ? lineOption->as<std::string>() : "";
    device::DeviceRoot root = context.RequireDevice();
    device::Device& bound = device::BindThisDevice(root.Root(), "corvdevice");
    device::DeviceKernel& kernel = bound.Kernel();
    std::u16string program = ToUtf16(path);
    // Kept in a variable that is not const because CreateProcessW takes the command line as a
    // writable buffer; an empty one still ends in a NUL.
    std::u16string line = ToUtf16(commandLine);
    PROCESS_INFORMATION process;
    // The program is passed apart from the command line, so a path with spaces needs no quotes.
    if (!kernel.CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, nullptr, &process)) {
      // Read at once, before another kernel call can replace it.
      DWORD error = kernel.GetLastError();
      throw VerbFailure{"cannot start " + path +
                        (error == ERROR_FILE_NOT_FOUND ? ": no such program on the device"
                                                       : ": error " + std::to_string(error))};
    }
    // CreateProcessW hands the caller two handles to close; this one is kept for the wait below.
    KernelHandle started = OwnHandle(kernel, process.hProcess);
    // Only the program's end is waited for, never its thread.
    OwnHandle(kernel, process.hThread).Reset();
    // Without --wait the verb ends once the program has started and leaves the exit code alone.
    // With it, the wait must come first: until the program ends, GetExitCodeProcess gives
    // STILL_ACTIVE instead of a real exit code.
    if (wait->count() > 0) {
      kernel.WaitForSingleObject(started.Get(), INFINITE);
      DWORD exitCode = 0;
      kernel.GetExitCodeProcess(started.Get(), &exitCode);
      context.exitCode = static_cast<int>(exitCode);
    }
  });
}

}  // namespace corv::host
