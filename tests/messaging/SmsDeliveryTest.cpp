// The SMS transport's handling of one SMS: it is stored exactly or refused, then
// shown to the registered rule clients in the registry's order; a client that
// deletes it or reports it handled ends the round, and the journal says what became
// of it.
#include "device/system/messaging/SmsDelivery.h"

#include <gtest/gtest.h>

#include <chrono>

#include "device/system/messaging/RuleClients.h"
#include "device/system/registry/SqliteRegistry.h"
#include "settings/SettingsRegistry.h"
#include "support/KernelHarness.h"
#include "support/MessagingFixture.h"
#include "text/Utf.h"

namespace corv::test {
namespace {

using device::FolderRole;

// Drives SmsDelivery on a temporary device and checks its outcome, the SMS Inbox and the events in
// the journal. Register writes the registry entries that make a class a rule client, and
// InstallRuleClients puts the test library where those entries point; a test needs both for a
// client to be called. The clients leave Debug events, which DebugTexts reads back to show who saw
// which SMS and in what order. An SMS goes through Deliver at once, or through Keep and later
// DeliverKept. The last test works on RuleClients directly and hands it the time.
constexpr const char16_t* kObserver = u"{5E1F0001-7E57-4A11-8000-000000000001}";
constexpr const char16_t* kDeleter = u"{5E1F0002-7E57-4A11-8000-000000000002}";
constexpr const char16_t* kLibrary = u"\\Windows\\TestRuleClient.dll";

class SmsDeliveryTest : public MessagingFixture {
 protected:
  // A client takes two entries: its library under the class identifier, and a value of 1 named
  // after the class under kSmsRulesKey. The one key object moves from the first key to the second,
  // so each write must follow its own CreateKey.
  void Register(const char16_t* clsid, const char16_t* library = kLibrary) {
    SettingsRegistry key(device->Registry());
    std::u16string server = std::u16string(u"CLSID\\") + clsid + u"\\InprocServer32";
    ASSERT_EQ(key.CreateKey(HKEY_CLASSES_ROOT, server.c_str(), nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(key.WriteText(u"", library), ERROR_SUCCESS);
    ASSERT_EQ(key.CreateKey(HKEY_LOCAL_MACHINE, device::kSmsRulesKey, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(key.WriteDword(clsid, 1), ERROR_SUCCESS);
  }
  void InstallRuleClients() {
    KernelHarness::Install(temp, "TestRuleClient.so", "Windows/TestRuleClient.dll");
  }
  std::vector<device::StoredObject> SmsInbox() {
    return *Stores().Messages(Folder(u"SMS", FolderRole::Inbox).id);
  }
  std::vector<std::string> DebugTexts() {
    std::vector<std::string> texts;
    for (const auto& entry : temp.Events("Debug")) texts.push_back(entry.value("text", ""));
    return texts;
  }

  // Built after the base class, whose device it refers to.
  device::SmsDelivery delivery{*device};
};

TEST_F(SmsDeliveryTest, WithoutRuleClientsTheSmsIsDeliveredUnread) {
  auto outcome = delivery.Deliver(u"+4915112345", u"Your code is 1234");
  ASSERT_TRUE(outcome) << outcome.ErrorMessage();
  EXPECT_TRUE(outcome->delivered);
  EXPECT_TRUE(outcome->notes.empty());
  auto inbox = SmsInbox();
  ASSERT_EQ(inbox.size(), 1u);
  // The entry identifier in the outcome is how a caller finds the stored SMS again.
  EXPECT_EQ(inbox[0].entryId, outcome->entryId);
  auto properties = *Stores().ReadProperties(inbox[0].id);
  EXPECT_EQ(device::TextOr(properties, PR_SUBJECT_W), u"Your code is 1234");
  EXPECT_EQ(device::TextOr(properties, PR_SENDER_EMAIL_ADDRESS_W), u"+4915112345");
  EXPECT_EQ(device::NumberOr(properties, PR_MESSAGE_FLAGS, -1), 0);
  auto arrived = temp.Events("SmsArrived");
  auto delivered = temp.Events("SmsDelivered");
  ASSERT_EQ(arrived.size(), 1u);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(arrived[0].value("from", ""), "+4915112345");
  EXPECT_EQ(delivered[0].value("text", ""), "Your code is 1234");
  EXPECT_TRUE(temp.Events("SmsDeleted").empty());
}

TEST_F(SmsDeliveryTest, HostileTextsAreStoredExactlyOrRefusedWithNothingStored) {
  // The cases sit on both sides of the limits: kLongestText characters are stored, one more is
  // refused. The text with a NUL gives its length, 6 + 1 + 5 = 12, because the constructor would
  // otherwise stop at the NUL.
  struct Case {
    const char* name;
    std::u16string from;
    std::u16string text;
    bool refused;
  } cases[] = {
      {"64 KiB of text", u"+1", std::u16string(device::SmsDelivery::kLongestText, u'a'), false},
      {"a NUL inside", u"+1", std::u16string(u"before\0after", 12), false},
      {"an unpaired surrogate", u"+1", std::u16string(u"lone \xD800 half"), false},
      {"no text", u"+1", u"", false},
      {"an empty sender", u"", u"who sent this?", true},
      {"one character too many", u"+1", std::u16string(device::SmsDelivery::kLongestText + 1, u'a'),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one Inbox and journal, so a refusal is judged by neither count having grown.
    std::size_t before = SmsInbox().size();
    std::size_t arrivals = temp.Events("SmsArrived").size();
    auto outcome = delivery.Deliver(c.from, c.text);
    ASSERT_EQ(!outcome.Ok(), c.refused);
    if (c.refused) {
      EXPECT_FALSE(outcome.ErrorMessage().empty());
      EXPECT_EQ(SmsInbox().size(), before);
      EXPECT_EQ(temp.Events("SmsArrived").size(), arrivals);
      continue;
    }
    auto stored = Stores().FindObject(outcome->entryId);
    // Two checks: the lookup itself succeeded, and it found an object.
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ(device::TextOr(*Stores().ReadProperties((*stored)->id), PR_SUBJECT_W), c.text);
  }
}

TEST_F(SmsDeliveryTest, RuleClientsSeeTheSmsInRegistryOrderAndADeletionEndsTheRound) {
  InstallRuleClients();
  // Registered in the reverse of their sorted order: 5E1F0001 comes before 5E1F0002, so the
  // observer must be called first although it was added last.
  Register(kDeleter);
  Register(kObserver);
  auto kept = delivery.Deliver(u"+1", u"hello");
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->delivered);
  auto deleted = delivery.Deliver(u"mailer@example.com", u"please delete me");
  ASSERT_TRUE(deleted);
  EXPECT_FALSE(deleted->delivered);
  EXPECT_EQ(deleted->deletedBy, kDeleter);
  EXPECT_TRUE(deleted->notes.empty());

  // The observer also saw the SMS that was then deleted, since its turn came before the deleter's.
  EXPECT_EQ(DebugTexts(),
            (std::vector<std::string>{"observer saw +1: hello", "deleter saw +1: hello",
                                      "observer saw mailer@example.com: please delete me",
                                      "deleter saw mailer@example.com: please delete me"}));
  auto inbox = SmsInbox();
  ASSERT_EQ(inbox.size(), 1u);
  EXPECT_EQ(inbox[0].entryId, kept->entryId);
  auto gone = temp.Events("SmsDeleted");
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0].value("from", ""), "mailer@example.com");
  EXPECT_EQ(gone[0].value("text", ""), "please delete me");
  EXPECT_EQ(gone[0].value("by", ""), ToUtf8(kDeleter));
  // Only the kept SMS counts as delivered; the deleted one has SmsDeleted in its place.
  EXPECT_EQ(temp.Events("SmsDelivered").size(), 1u);
}

TEST_F(SmsDeliveryTest, AClientThatHandlesWithoutDeletingStopsTheOthersAndTheSmsStays) {
  InstallRuleClients();
  // Classes the library does not make: the one before the deleter is tried and
  // passed over with a note, the one after it is never reached.
  constexpr const char16_t* kBefore = u"{00000000-7E57-4A11-8000-000000000002}";
  // The identifiers begin with 0, 5 and F, which fixes the order of the calls: kBefore, kDeleter,
  // kAfter.
  constexpr const char16_t* kAfter = u"{FFFFFFFF-7E57-4A11-8000-000000000002}";
  Register(kBefore);
  Register(kDeleter);
  Register(kAfter);
  auto outcome = delivery.Deliver(u"+1", u"stop here");
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->delivered);
  // One note, for kBefore. Had the round gone on to kAfter, it would have left a second, as its
  // class cannot be made either.
  ASSERT_EQ(outcome->notes.size(), 1u);
  EXPECT_NE(outcome->notes[0].find(ToUtf8(kBefore)), std::string::npos) << outcome->notes[0];
  EXPECT_EQ(DebugTexts(), std::vector<std::string>{"deleter saw +1: stop here"});
  EXPECT_EQ(SmsInbox().size(), 1u);
  EXPECT_EQ(temp.Events("SmsDelivered").size(), 1u);
}

TEST_F(SmsDeliveryTest, ARuleClientThatCannotBeLoadedIsPassedOver) {
  Register(kObserver, u"\\Windows\\Missing.dll");
  SettingsRegistry key(device->Registry());
  ASSERT_EQ(key.OpenKey(HKEY_LOCAL_MACHINE, device::kSmsRulesKey, KEY_ALL_ACCESS), ERROR_SUCCESS);
  // Values that do not register a client are no clients.
  ASSERT_EQ(key.WriteDword(u"not a class identifier", 1), ERROR_SUCCESS);
  // A value of 0 leaves the class unregistered. Neither this value nor the one above may leave a
  // note, so the single note below belongs to the missing library.
  ASSERT_EQ(key.WriteDword(kDeleter, 0), ERROR_SUCCESS);
  auto outcome = delivery.Deliver(u"+1", u"still here");
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->delivered);
  ASSERT_EQ(outcome->notes.size(), 1u);
  EXPECT_NE(outcome->notes[0].find("Missing"), std::string::npos) << outcome->notes[0];
  EXPECT_EQ(temp.Events("SmsDelivered").size(), 1u);
}

TEST_F(SmsDeliveryTest, KeptSmsWaitInTheInboxAndAreShownOnceInTheirOrder) {
  InstallRuleClients();
  Register(kDeleter);
  ASSERT_TRUE(delivery.Keep(u"+1", u"first"));
  ASSERT_TRUE(delivery.Keep(u"mailer@example.com", u"please delete me"));
  // Refused as an arriving SMS is, with nothing stored.
  EXPECT_FALSE(delivery.Keep(u"", u"who sent this?"));
  EXPECT_FALSE(delivery.Keep(u"+1", std::u16string(device::SmsDelivery::kLongestText + 1, u'a')));
  ASSERT_TRUE(delivery.Keep(u"+3", u"third"));
  EXPECT_EQ(SmsInbox().size(), 3u);
  EXPECT_TRUE(DebugTexts().empty());
  // Keeping an SMS journals its arrival only; SmsDelivered waits until the clients have been
  // asked.
  EXPECT_EQ(temp.Events("SmsArrived").size(), 3u);
  EXPECT_TRUE(temp.Events("SmsDelivered").empty());

  // An SMS delivered meanwhile is no kept one.
  ASSERT_TRUE(delivery.Deliver(u"+9", u"live"));
  auto shown = delivery.DeliverKept();
  ASSERT_TRUE(shown) << shown.ErrorMessage();
  // Three outcomes for the three kept SMS, in the order they were kept; the live one had its round
  // already and is not shown again.
  ASSERT_EQ(shown->size(), 3u);
  EXPECT_TRUE((*shown)[0].delivered);
  EXPECT_FALSE((*shown)[1].delivered);
  EXPECT_EQ((*shown)[1].deletedBy, kDeleter);
  EXPECT_TRUE((*shown)[2].delivered);
  EXPECT_EQ(DebugTexts(),
            (std::vector<std::string>{"deleter saw +9: live", "deleter saw +1: first",
                                      "deleter saw mailer@example.com: please delete me",
                                      "deleter saw +3: third"}));
  // The first call took the kept mark off the messages that stayed, so a second finds nothing to
  // show.
  auto again = delivery.DeliverKept();
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->empty());
  std::vector<std::u16string> inbox;
  for (const auto& message : SmsInbox()) {
    auto properties = *Stores().ReadProperties(message.id);
    inbox.push_back(device::TextOr(properties, PR_SUBJECT_W));
    EXPECT_EQ(device::NumberOr(properties, device::kKeptSmsProperty, 0), 0);
  }
  // The Inbox keeps the order of storing, not of showing: the live SMS was shown first but stored
  // last.
  EXPECT_EQ(inbox, (std::vector<std::u16string>{u"first", u"third", u"live"}));
}

// The time is passed in, so the test steps through minutes without waiting. The grace period runs
// from the first UnloadUnused call that finds the library free, not from the moment its last
// client went.
TEST_F(SmsDeliveryTest, ARuleClientsLibraryStaysLoadedWhileUsedAndForTheGracePeriodAfter) {
  InstallRuleClients();
  Register(kObserver);
  device::RuleClients rules(*device);
  auto registered = rules.Registered();
  ASSERT_EQ(registered.size(), 1u);
  using namespace std::chrono_literals;
  const auto grace = 60s;
  const auto start = device::RuleClients::Clock::now();
  {
    auto client = rules.Create(registered[0]);
    ASSERT_TRUE(client) << client.ErrorMessage();
    // A client alive: the library says it cannot go, however long it has been.
    rules.UnloadUnused(start, grace);
    rules.UnloadUnused(start + 10 * grace, grace);
    EXPECT_EQ(rules.LoadedCount(), 1u);
  }
  // Allowed from now on, it stays for the grace period.
  rules.UnloadUnused(start + 10 * grace, grace);
  // Found free at 10 periods, the library has been so for 59 of 60 seconds here, one too few.
  rules.UnloadUnused(start + 11 * grace - 1s, grace);
  EXPECT_EQ(rules.LoadedCount(), 1u);
  // Used again, the period starts over.
  ASSERT_TRUE(rules.Create(registered[0]));
  // Without the use above, the 60 seconds since 10 periods would be up here. Instead a new period
  // starts, and it ends at 12 periods, where exactly 60 seconds are enough to unload.
  rules.UnloadUnused(start + 11 * grace, grace);
  EXPECT_EQ(rules.LoadedCount(), 1u);
  rules.UnloadUnused(start + 12 * grace, grace);
  EXPECT_EQ(rules.LoadedCount(), 0u);
  // Unloaded, it loads again for the next SMS.
  EXPECT_TRUE(rules.Create(registered[0]));
  EXPECT_EQ(rules.LoadedCount(), 1u);
}

}  // namespace
}  // namespace corv::test
