// GetModuleFileNameW and ThisModule: a library loaded from the device knows its
// device path; modules outside the device have none; paths that do not fit are cut
// as the platform cuts them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>

#include "base/ThisModule.h"
#include "support/KernelHarness.h"

namespace corv::test {
namespace {

// Loads a probe library from a temporary device with dlopen, has it report its own module handle
// and checks the path, length and last error that GetModuleFileNameW gives for it. Setup does this
// before each test, so the tests can set that module against this program and a stack address,
// neither of which belongs to a module on the device.
constexpr char16_t kLibraryPath[] = u"\\Program Files\\Corvane\\ModuleProbe.dll";

struct LibraryCloser {
  void operator()(void* library) const { dlclose(library); }
};

class ModuleFileName : public testing::Test {
 protected:
  void SetUp() override {
    KernelHarness::Install(device, "corv_module_probe.so", "Program Files/Corvane/ModuleProbe.dll");
    std::string file = (device.Root().FsDir() / "Program Files/Corvane/ModuleProbe.dll").string();
    library.reset(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL));
    ASSERT_NE(library, nullptr) << dlerror();
    auto probe = reinterpret_cast<HMODULE (*)()>(dlsym(library.get(), "ProbeModule"));
    ASSERT_NE(probe, nullptr);
    module = probe();
  }

  TempDevice device;
  KernelHarness harness{device};
  device::DeviceKernel& kernel = harness.Kernel();
  // Declared after the device so that the library is unloaded before the device goes; module is
  // meaningful only while it is loaded.
  std::unique_ptr<void, LibraryCloser> library;
  HMODULE module = nullptr;
};

TEST_F(ModuleFileName, ALibraryInTheDeviceKnowsItsDevicePath) {
  EXPECT_NE(module, ThisModule()) << "each module answers for itself";
  EXPECT_EQ(ModulePath(kernel, module), kLibraryPath);
  // Any address inside the module names it.
  void* function = dlsym(library.get(), "ProbeModule");
  EXPECT_EQ(ModulePath(kernel, reinterpret_cast<HMODULE>(function)), kLibraryPath);
}

TEST_F(ModuleFileName, ModulesOutsideTheDeviceHaveNoDevicePath) {
  char16_t buffer[260] = u"unchanged";
  // This test program runs from the build folder, not from the device.
  EXPECT_EQ(kernel.GetModuleFileNameW(nullptr, buffer, 260), 0u);
  EXPECT_EQ(kernel.GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(kernel.GetModuleFileNameW(ThisModule(), buffer, 260), 0u);
  EXPECT_EQ(ModulePath(kernel, ThisModule()), u"");
  // No loaded module covers a stack address, which gives a different error from a module that is
  // loaded but lies outside the device.
  int onTheStack = 0;
  EXPECT_EQ(kernel.GetModuleFileNameW(reinterpret_cast<HMODULE>(&onTheStack), buffer, 260), 0u);
  EXPECT_EQ(kernel.GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(ModuleFileName, APathThatDoesNotFitIsCut) {
  const std::u16string full = kLibraryPath;
  const DWORD length = static_cast<DWORD>(full.size());
  // size counts the terminator. The path has 38 characters: 39 holds it whole, 38 returns 38 but
  // stores 37 and a terminator, and 5 stores "\Pro".
  struct Case {
    DWORD size;
    DWORD result;
    std::u16string text;
    DWORD error;
  } cases[] = {
      {length + 5, length, full, ERROR_SUCCESS},
      {length + 1, length, full, ERROR_SUCCESS},
      {length, length, full.substr(0, length - 1), ERROR_INSUFFICIENT_BUFFER},
      {5, 5, full.substr(0, 4), ERROR_INSUFFICIENT_BUFFER},
      {1, 1, u"", ERROR_INSUFFICIENT_BUFFER},
  };
  for (const Case& c : cases) {
    // The extra last character is a guard beyond the size passed in, and the fill shows up in the
    // text if no terminator was written.
    std::u16string buffer(c.size + 1, u'#');
    // An unlikely value, so the fitting cases prove that success sets ERROR_SUCCESS instead of
    // leaving the old error.
    kernel.SetLastError(12345);
    EXPECT_EQ(kernel.GetModuleFileNameW(module, buffer.data(), c.size), c.result) << c.size;
    EXPECT_EQ(std::u16string(buffer.c_str()), c.text) << c.size;
    EXPECT_EQ(buffer[c.size], u'#') << "wrote past the buffer of " << c.size;
    EXPECT_EQ(kernel.GetLastError(), c.error) << c.size;
  }
  EXPECT_EQ(kernel.GetModuleFileNameW(module, nullptr, 0), 0u);
}

}  // namespace
}  // namespace corv::test
