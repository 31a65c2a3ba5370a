// The CorvSvc library itself, loaded from the device into this process as the
// service manager loads it: its stream-interface exports, its lifecycle through
// CRV_Init and CRV_Deinit and the unloading of the library, and its registration.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/KernelHandle.h"
#include "base/SystemNames.h"
#include "device/system/process/SharedLibrary.h"
#include "platform/Files.h"
#include "settings/SettingsKey.h"
#include "support/Corvdevice.h"
#include "support/RegistryValues.h"
#include "support/ServiceFixture.h"
#include "text/TextBytes.h"

namespace corv {
namespace {

using test::Bytes;
using test::GetValue;
using test::PutValue;
using test::StoredValue;

// A registry DWORD as its four bytes, lowest first: 0x80000001 becomes 01 00 00 80.
StoredValue Dword(DWORD value) {
  return {REG_DWORD,
          {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
           static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}};
}

// The terminating zero is part of the stored data, so "CRV" is compared as four characters.
// Without it the comparison with a registered string would fail.
StoredValue Text(std::u16string text) {
  text.push_back(u'\0');
  return {REG_SZ, TextToBytes(text)};
}

// The library runs inside the test process, and the tests reach it only through its exported
// entries. The pointers init and deinit point into the loaded library and are valid only until
// library is reset.
class CorvSvcLibraryTest : public test::ServiceFixture {
 protected:
  void SetUp() override {
    test::InstallOnDevice(temp, "CorvSvc.so", test::kServiceLibrary);
    Load();
    SetSetting(settings::kShowNotification, settings::kAlertWindow);
  }

  void Load() {
    auto loaded = device::LoadSharedLibrary(*temp.Root().ToHostPath(test::kServiceLibrary));
    // A fatal failure here ends Load only, but GoogleTest then skips the test body, so no test
    // runs with null entry pointers.
    ASSERT_TRUE(loaded) << loaded.ErrorMessage();
    library = std::move(*loaded);
    init = Entry<DWORD (*)(DWORD)>("CRV_Init");
    deinit = Entry<BOOL (*)(DWORD)>("CRV_Deinit");
  }

  // The caller names the full function type, and nothing compares it with the export: a wrong
  // parameter list compiles and fails only when called. A missing export is recorded as a failure
  // and null is returned.
  template <typename Function>
  Function Entry(const char* name) {
    auto entry = reinterpret_cast<Function>(::dlsym(library.Get(), name));
    EXPECT_NE(entry, nullptr) << name;
    return entry;
  }

  // The event is manual-reset and signaled from the start, so it stays signaled however often it
  // is waited for. The handle is kept in the fixture because a named event goes away with its last
  // handle. Tests that want a working service call this before init.
  void MakeShellReady() {
    Kernel& kernel = device->Kernel();
    shellReady =
        OwnHandle(kernel, kernel.CreateEventW(nullptr, TRUE, TRUE, names::kShellReadyEvent));
  }

  void NewMail() { AddMessage(Folder(u"Work", device::FolderRole::Inbox), u"Hello"); }

  // The worker subscribes on its own thread some time after CRV_Init; mail that came
  // before is not announced. Sends mail until one is announced; whether it was.
  bool MailUntilAnnounced() {
    // Each mail gets 100 ms to be announced, checked every 5 ms, before another is sent, for about
    // 10 seconds in all. Several mails may have been added by the time this returns true, so
    // callers must not count on exactly one.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      NewMail();
      auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
      while (std::chrono::steady_clock::now() < settled) {
        if (!Records().empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    return false;
  }

  std::optional<StoredValue> ServiceValue(const char16_t* name) {
    return GetValue(device->Registry(), HKEY_LOCAL_MACHINE, u"Services\\CorvSvc", name);
  }

  KernelHandle shellReady;
  // Declared after shellReady, so it is unloaded first, while the event and the base fixture's
  // device still exist.
  device::SharedLibrary library;
  DWORD (*init)(DWORD) = nullptr;
  BOOL (*deinit)(DWORD) = nullptr;
};

TEST_F(CorvSvcLibraryTest, TheStreamEntriesDoNothing) {
  auto control = Entry<BOOL (*)(DWORD, DWORD, BYTE*, DWORD, BYTE*, DWORD, DWORD*)>("CRV_IOControl");
  // The result is 1 for each of these codes, even with null buffers and a null count pointer.
  for (DWORD code : {0u, 1u, 0x00220004u, 0x80000000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(control(1, code, nullptr, 0, nullptr, 0, nullptr), 1) << code;
  }
  // Opening "CRV0:" as a file fails.
  EXPECT_EQ(Entry<DWORD (*)(DWORD, DWORD, DWORD)>("CRV_Open")(1, GENERIC_READ, 0), 0u);
  EXPECT_EQ(Entry<BOOL (*)(DWORD)>("CRV_Close")(1), 0);
  char buffer[4] = {};
  EXPECT_EQ(Entry<DWORD (*)(DWORD, LPVOID, DWORD)>("CRV_Read")(1, buffer, sizeof buffer), 0u);
  EXPECT_EQ(Entry<DWORD (*)(DWORD, const void*, DWORD)>("CRV_Write")(1, buffer, sizeof buffer), 0u);
  EXPECT_EQ(Entry<DWORD (*)(DWORD, LONG, WORD)>("CRV_Seek")(1, 10, 0), 0u);
}

TEST_F(CorvSvcLibraryTest, DeinitWithoutInitOrTwiceDoesNothing) {
  // Deinit returns 0 here and also after a real init below, so the result does not tell whether
  // there was anything to stop.
  EXPECT_EQ(deinit(0), 0);
  EXPECT_EQ(deinit(0), 0);
  MakeShellReady();
  EXPECT_EQ(init(0), 1u);
  EXPECT_EQ(deinit(0), 0);
  EXPECT_EQ(deinit(0), 0);
}

TEST_F(CorvSvcLibraryTest, InitBeforeTheShellIsReadyLeavesTheServiceIdle) {
  // Init reports 1 here as well, so its caller cannot tell an idle service from a working one.
  // Deinit runs before the checks, so they look at a service that has already been stopped.
  EXPECT_EQ(init(0), 1u);
  NewMail();
  EXPECT_EQ(deinit(0), 0);
  EXPECT_TRUE(Records().empty());
  EXPECT_TRUE(Traces().empty());
}

TEST_F(CorvSvcLibraryTest, TheLibraryFindsItsCompanionsInItsOwnFolder) {
  MakeShellReady();
  InstallViewer();
  SetSetting(settings::kShowNotification, DWORD{3});
  EXPECT_EQ(init(0), 1u);
  ASSERT_TRUE(MailUntilAnnounced());
  // The record that ends MailUntilAnnounced can appear before the sound is played, so the sound is
  // awaited before deinit stops the service.
  ASSERT_TRUE(temp.WaitForEvents("PlaySound", 1));
  EXPECT_EQ(deinit(0), 0);
  EXPECT_EQ(temp.Events("ProcessStart").at(0)["path"], "\\Program Files\\Corvane\\CorvN.exe");
  EXPECT_EQ(temp.Events("PlaySound").at(0)["file"], "\\Program Files\\Corvane\\Notify.wav");
}

TEST_F(CorvSvcLibraryTest, UnloadingTheLibraryStopsItsWorker) {
  MakeShellReady();
  EXPECT_EQ(init(0), 1u);
  ASSERT_TRUE(MailUntilAnnounced());
  // The library goes without a call to deinit, so the unloading itself has to stop the worker. The
  // counts are taken afterwards, because the worker may still record mail until then. From here on
  // init and deinit must not be called.
  library.Reset();
  std::size_t announced = Records().size();
  std::size_t traced = Traces().size();
  NewMail();
  // That nothing happens can only be watched for a limited time; this is three times what
  // MailUntilAnnounced allows one mail.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Records().size(), announced);
  EXPECT_EQ(Traces().size(), traced);
}

TEST_F(CorvSvcLibraryTest, RegistrationOrdersTheServiceAfterEveryOther) {
  auto registerServer = Entry<HRESULT (*)()>("DllRegisterServer");
  // The expected order is the largest existing one plus one: 3, 9 and none give 10. Compared as
  // signed numbers, 0x80000000 would lose to 7 and the result would be 8. An order stored as text
  // does not count.
  struct Case {
    const char* what;
    std::vector<std::pair<const char16_t*, std::optional<StoredValue>>> services;
    DWORD order;
  } cases[] = {
      {"no other service", {}, 1},
      {"one without an order", {{u"Services\\Plain", std::nullopt}}, 1},
      {"the largest order",
       {{u"Services\\First", Dword(3)},
        {u"Services\\Second", Dword(9)},
        {u"Services\\Third", std::nullopt}},
       10},
      {"compared unsigned",
       {{u"Services\\High", Dword(0x80000000)}, {u"Services\\Low", Dword(7)}},
       0x80000001},
      {"an order that is not a number", {{u"Services\\Odd", Text(u"12")}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Deleting the whole tree also removes the CorvSvc key that the previous round registered, so
    // its order cannot influence this round.
    ASSERT_EQ(device->Registry().RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Services"), ERROR_SUCCESS);
    for (const auto& [path, order] : c.services) {
      if (order) {
        PutValue(device->Registry(), HKEY_LOCAL_MACHINE, path, u"Order", order->type, order->data);
      } else {
        // A service without an order still needs its key, so another value is written to create
        // it.
        PutValue(device->Registry(), HKEY_LOCAL_MACHINE, path, u"Dll", REG_SZ, Text(u"x.dll").data);
      }
    }
    EXPECT_EQ(registerServer(), S_OK);
    EXPECT_EQ(ServiceValue(u"Order"), Dword(c.order));
  }
  EXPECT_EQ(ServiceValue(u"Dll"), Text(test::kServiceLibrary));
  EXPECT_EQ(ServiceValue(u"Keep"), Dword(1));
  EXPECT_EQ(ServiceValue(u"Prefix"), Text(u"CRV"));
  EXPECT_EQ(ServiceValue(u"Index"), Dword(0));
}

TEST_F(CorvSvcLibraryTest, UnregistrationRemovesTheServiceWithWhatIsBelowIt) {
  EXPECT_EQ(Entry<HRESULT (*)()>("DllRegisterServer")(), S_OK);
  // The key below CorvSvc makes the removal cover a whole tree, and the service beside it shows
  // that nothing more is taken.
  PutValue(device->Registry(), HKEY_LOCAL_MACHINE, u"Services\\CorvSvc\\Accel", u"Flags", REG_DWORD,
           Dword(1).data);
  PutValue(device->Registry(), HKEY_LOCAL_MACHINE, u"Services\\Other", u"Order", REG_DWORD,
           Dword(2).data);
  auto unregisterServer = Entry<HRESULT (*)()>("DllUnregisterServer");
  EXPECT_EQ(unregisterServer(), S_OK);
  EXPECT_FALSE(ServiceValue(u"Dll"));
  // A missing Dll value could also mean an emptied key, so opening the key shows that the key
  // itself is gone.
  HKEY key = nullptr;
  EXPECT_EQ(
      device->Registry().RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Services\\CorvSvc", 0, KEY_READ, &key),
      ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetValue(device->Registry(), HKEY_LOCAL_MACHINE, u"Services\\Other", u"Order"),
            Dword(2));
  // Nothing left to remove, and then not even the services key.
  EXPECT_EQ(unregisterServer(), S_OK);
  ASSERT_EQ(device->Registry().RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Services"), ERROR_SUCCESS);
  EXPECT_EQ(unregisterServer(), S_OK);
}

}  // namespace
}  // namespace corv
