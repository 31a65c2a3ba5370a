// The rule client on the device's real message stores, in this process, and its
// component rules: class factory, reference counts and the library's count.
#include "smstrigger/SmsRuleClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "device/system/messaging/SmsDelivery.h"
#include "device/system/registry/SqliteRegistry.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsRegistry.h"
#include "smstrigger/LibraryCount.h"
#include "smstrigger/RuleClientRegistration.h"
#include "smstrigger/SmsRuleClientFactory.h"
#include "support/MessagingFixture.h"

namespace corv::test {
namespace {

using device::FolderRole;

constexpr const char16_t* kLibrary = u"\\Program Files\\Corvane\\CorvSMS.dll";

// The one account, "work", passes an SMS whose sender contains "alerts" and whose body contains
// "mail". The tests build on that, on an existing settings key and on an open SMS store.
class SmsRuleClientTest : public MessagingFixture {
 protected:
  void SetUp() override {
    auto file = *temp.Root().ToHostPath(u"\\Program Files\\Corvane\\Corvane.xml");
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the settings are complete on
    // disk before a client can read them.
    std::ofstream(file, std::ios::binary)
        << R"(<corvane-settings><account autoreceive="1" autosend="0"><name>work</name>)"
           R"(<sender>alerts</sender><body>mail</body></account></corvane-settings>)";
    // The key must exist before the tests run: the stop flag test opens it rather than creating
    // it.
    SettingsRegistry key(device->Registry());
    ASSERT_EQ(key.CreateKey(HKEY_CURRENT_USER, settings::kKeyPath, nullptr, 0, settings::kAccess,
                            nullptr, nullptr),
              ERROR_SUCCESS);
    client = ComPtr<SmsRuleClient>(new SmsRuleClient(device->GetPlatform(), kLibrary));
    store = OpenStore(u"SMS");
    ASSERT_TRUE(store);
  }

  // An SMS in the SMS store's Inbox, as the transport stores it before the rules.
  device::EntryId Arrive(const std::u16string& from, const std::u16string& text) {
    auto outcome = delivery.Deliver(from, text);
    EXPECT_TRUE(outcome) << outcome.ErrorMessage();
    return outcome->entryId;
  }

  // Both fields start with values that show whether the client wrote them. An untouched event type
  // still reads 0x1234, and no test expects MRC_HANDLED_CONTINUE, so a client that left handled
  // alone would fail.
  struct Outcome {
    ULONG eventType = 0x1234;
    MRCHANDLED handled = MRC_HANDLED_CONTINUE;
  };
  // Hands the client an SMS and its folder as the messaging system would. S_OK is expected even
  // when nothing matches or the deletion fails; the verdict is in the two out parameters alone.
  // The casts drop const because the interface takes plain entry id pointers.
  Outcome Process(const device::EntryId& sms, const device::EntryId& folder) {
    Outcome outcome;
    EXPECT_EQ(client->ProcessMessage(
                  store.Get(), static_cast<ULONG>(sms.size()),
                  reinterpret_cast<LPENTRYID>(const_cast<std::uint8_t*>(sms.data())),
                  static_cast<ULONG>(folder.size()),
                  reinterpret_cast<LPENTRYID>(const_cast<std::uint8_t*>(folder.data())),
                  &outcome.eventType, &outcome.handled),
              S_OK);
    return outcome;
  }

  // Counts in the device's own stores rather than through the client's IMsgStore, so a deletion is
  // checked independently of the interface that made it.
  std::size_t InboxSize() {
    return Stores().Messages(Folder(u"SMS", FolderRole::Inbox).id)->size();
  }
  device::EntryId Inbox() { return Folder(u"SMS", FolderRole::Inbox).entryId; }

  // Built from the device of the base fixture, which exists before the members of this class are
  // initialised.
  device::SmsDelivery delivery{*device};
  ComPtr<SmsRuleClient> client;
  ComPtr<IMsgStore> store;
};

TEST_F(SmsRuleClientTest, DeletesAMatchingSmsAndSaysSo) {
  auto sms = Arrive(u"alerts@example.com", u"You have new mail");
  Outcome outcome = Process(sms, Inbox());
  EXPECT_EQ(outcome.eventType, fnevObjectDeleted);
  EXPECT_EQ(outcome.handled, MRC_HANDLED_DONTCONTINUE);
  EXPECT_EQ(InboxSize(), 0u);
  // The key holds no sleep settings, so the account is synced at once instead of being queued.
  auto synced = temp.Events("MailSyncMessages");
  ASSERT_EQ(synced.size(), 1u);
  EXPECT_EQ(synced[0]["account"], "work");
}

TEST_F(SmsRuleClientTest, LeavesAnSmsThatMatchesNothing) {
  auto sms = Arrive(u"friend", u"see you at eight");
  Outcome outcome = Process(sms, Inbox());
  // Without a match the client leaves the event type as the caller set it.
  EXPECT_EQ(outcome.eventType, 0x1234u);
  EXPECT_EQ(outcome.handled, MRC_NOT_HANDLED);
  EXPECT_EQ(InboxSize(), 1u);
  EXPECT_TRUE(temp.Events("MailSyncMessages").empty());
}

// The flag is written after SetUp has made the client and changed between two calls on it, so the
// client has to look it up for each message instead of remembering it.
TEST_F(SmsRuleClientTest, TheStopFlagLeavesEverySmsAlone) {
  SettingsRegistry key(device->Registry());
  ASSERT_EQ(key.OpenSettingsKey(), ERROR_SUCCESS);
  key.WriteDword(settings::kDisable, 1);
  auto sms = Arrive(u"alerts@example.com", u"You have new mail");
  EXPECT_EQ(Process(sms, Inbox()).handled, MRC_NOT_HANDLED);
  EXPECT_EQ(InboxSize(), 1u);
  EXPECT_TRUE(temp.Events("MailSyncMessages").empty());
  // A stop flag that is not a number does not stop anything.
  key.WriteText(settings::kDisable, u"1");
  // The first call left the SMS in the Inbox, so the same entry id can be processed again. The
  // flag is now text, and its type makes it ineffective although it reads "1".
  EXPECT_EQ(Process(sms, Inbox()).handled, MRC_HANDLED_DONTCONTINUE);
}

TEST_F(SmsRuleClientTest, AnSmsWithoutSenderIsNotTested) {
  // The message is added directly, without a sender, instead of going through the delivery; its
  // text alone would satisfy the account's body filter.
  auto sms = AddMessage(Folder(u"SMS", FolderRole::Inbox), u"You have new mail");
  EXPECT_EQ(Process(sms.entryId, Inbox()).handled, MRC_NOT_HANDLED);
  EXPECT_EQ(InboxSize(), 1u);
  EXPECT_TRUE(temp.Events("MailSyncMessages").empty());
}

// The sync does not depend on the deletion: one event is logged although the SMS stays. The client
// then reports the SMS as not handled, so the message is not lost to the user.
TEST_F(SmsRuleClientTest, AFailedDeletionLeavesTheSmsDeliveredButTheAccountSynced) {
  auto sms = Arrive(u"alerts@example.com", u"You have new mail");
  // A destination that is not a folder cannot delete anything.
  Outcome outcome = Process(sms, sms);
  EXPECT_EQ(outcome.eventType, 0x1234u);
  EXPECT_EQ(outcome.handled, MRC_NOT_HANDLED);
  EXPECT_EQ(InboxSize(), 1u);
  EXPECT_EQ(temp.Events("MailSyncMessages").size(), 1u);
}

TEST_F(SmsRuleClientTest, AsksForWriteAccessAndAnswersItsInterfacesOnly) {
  MRCACCESS access = MRC_ACCESS_NONE;
  EXPECT_EQ(client->Initialize(store.Get(), &access), S_OK);
  EXPECT_EQ(access, MRC_ACCESS_WRITE);
  // A non-null start value proves that a refused query really clears the pointer.
  void* object = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(client->QueryInterface(IID_IClassFactory, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(client->QueryInterface(IID_IMailRuleClient, nullptr), E_INVALIDARG);
  ASSERT_EQ(client->QueryInterface(IID_IUnknown, &object), S_OK);
  EXPECT_EQ(object, static_cast<IMailRuleClient*>(client.Get()));
  // The successful QueryInterface added a reference that no ComPtr owns, so it is given back by
  // hand.
  client->Release();
}

// The class factory and the library's count, as DllGetClassObject and
// DllCanUnloadNow give them.
class RuleClientComponentTest : public MessagingFixture {
 protected:
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    return GetRuleClientClassObject(device->GetPlatform(), kLibrary, clsid, iid, object);
  }
};

TEST_F(RuleClientComponentTest, GivesOneFactoryOfItsOwnClassOnly) {
  // The count is shared by the whole process, so the tests compare with its value at the start
  // instead of with zero.
  LONG before = LibraryCount::Current();
  void* object = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(GetClassObject(IID_IMailRuleClient, IID_IClassFactory, &object),
            CLASS_E_CLASSNOTAVAILABLE);
  // The class is checked before the out pointer is touched: a foreign class leaves it alone,
  // whereas a wrong interface of the right class, below, sets it to null.
  EXPECT_EQ(object, reinterpret_cast<void*>(0x1));

  EXPECT_EQ(GetClassObject(CLSID_SmsRuleClient, IID_IMailRuleClient, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  // A factory made for the refused interface must be gone again, or the library could not be
  // unloaded.
  EXPECT_EQ(LibraryCount::Current(), before);

  ASSERT_EQ(GetClassObject(CLSID_SmsRuleClient, IID_IClassFactory, &object), S_OK);
  auto* factory = static_cast<IClassFactory*>(object);
  EXPECT_EQ(LibraryCount::Current(), before + 1);
  EXPECT_EQ(factory->Release(), 0u);  // the caller held the only reference
  EXPECT_EQ(LibraryCount::Current(), before);
}

// Follows the count through a whole life: the factory makes it before + 1, a client before + 2,
// and each release takes its own share back.
TEST_F(RuleClientComponentTest, CreatesClientsAndLeavesNothingAliveOnFailure) {
  LONG before = LibraryCount::Current();
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(GetClassObject(CLSID_SmsRuleClient, IID_IClassFactory, factory.ReceiveAs<void>()),
            S_OK);

  void* object = nullptr;
  // The factory serves here just as some non-null outer object; aggregation is refused whatever
  // the outer is.
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory.Get()), IID_IMailRuleClient,
                                    &object),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(LibraryCount::Current(), before + 1);

  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IMailRuleClient, &object), S_OK);
  auto* client = static_cast<IMailRuleClient*>(object);
  EXPECT_EQ(LibraryCount::Current(), before + 2);
  // CreateInstance hands the client over with one reference, hence 2 after AddRef and 0 after the
  // second Release.
  EXPECT_EQ(client->AddRef(), 2u);
  EXPECT_EQ(client->Release(), 1u);
  EXPECT_EQ(client->Release(), 0u);
  EXPECT_EQ(LibraryCount::Current(), before + 1);

  // The lock counts like an object: before + 2 with the factory, and before + 1 once the factory
  // is released.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory.Reset();
  EXPECT_EQ(LibraryCount::Current(), before + 1);  // locked: not to be unloaded
  ComPtr<IClassFactory> again;
  ASSERT_EQ(GetClassObject(CLSID_SmsRuleClient, IID_IClassFactory, again.ReceiveAs<void>()), S_OK);
  // Another factory may undo the lock, because it belongs to the library's count and not to the
  // factory that set it.
  EXPECT_EQ(again->LockServer(FALSE), S_OK);
  again.Reset();
  EXPECT_EQ(LibraryCount::Current(), before);
}

TEST_F(RuleClientComponentTest, RegistersTwiceAlikeAndUnregistersButTheRulesKey) {
  Registry& registry = device->Registry();
  ASSERT_EQ(RegisterRuleClient(registry, kLibrary), S_OK);
  ASSERT_EQ(RegisterRuleClient(registry, kLibrary), S_OK);
  SettingsRegistry server(registry);
  // The path is spelled out, so a change of the class id shows up here.
  ASSERT_EQ(
      server.OpenKey(HKEY_CLASSES_ROOT,
                     u"CLSID\\{538E6602-66F0-4596-9782-57D0DC1F698F}\\InprocServer32", KEY_READ),
      ERROR_SUCCESS);
  char16_t path[260] = {};
  DWORD count = 260;
  // A null name reads the key's default value. The count goes in as the buffer's size in
  // characters and comes back with the terminator included: 34 characters of path give 35.
  ASSERT_EQ(server.ReadText(nullptr, path, &count), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(path), kLibrary);
  EXPECT_EQ(count, std::u16string(kLibrary).size() + 1);
  // The same object opens the class key again below, after unregistering.
  server.CloseKey();
  SettingsRegistry rules(registry);
  ASSERT_EQ(rules.OpenKey(HKEY_LOCAL_MACHINE, kSmsRulesKey, KEY_READ), ERROR_SUCCESS);
  DWORD on = 0;
  ASSERT_EQ(rules.ReadDword(kRuleClientValue, &on), ERROR_SUCCESS);
  EXPECT_EQ(on, 1u);
  rules.CloseKey();

  ASSERT_EQ(UnregisterRuleClient(registry), S_OK);
  EXPECT_NE(server.OpenKey(HKEY_CLASSES_ROOT, kRuleClientClassKey, KEY_READ), ERROR_SUCCESS);
  // The rules key can be shared with other rule clients, so it must survive; only this client's
  // value in it is gone.
  ASSERT_EQ(rules.OpenKey(HKEY_LOCAL_MACHINE, kSmsRulesKey, KEY_READ), ERROR_SUCCESS);
  EXPECT_EQ(rules.ReadDword(kRuleClientValue, &on), ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace corv::test
