/*
 * Checks which accounts of the settings file an SMS hands on for syncing. Each test writes the
 * file, calls TriggerMatchingAccounts with a sender and a text, and reads the synced names back
 * from the device's event log. The call gives S_OK when an account passed and E_FAIL when none
 * did, which includes a file that is missing, broken or locked for too long.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/SystemNames.h"
#include "smstrigger/SmsRuleClient.h"
#include "support/DeviceFixture.h"
#include "support/KernelHarness.h"
#include "text/Utf.h"

namespace corv {
namespace {

constexpr const char16_t* kLibrary = u"\\Program Files\\Corvane\\CorvSMS.dll";

class TriggerMatchingAccountsTest : public test::DeviceFixture {
 protected:
  // Opening the stream truncates the file, so each call replaces all earlier accounts.
  void WriteSettings(const std::string& accounts) {
    auto file = *temp.Root().ToHostPath(u"\\Program Files\\Corvane\\Corvane.xml");
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        << "<corvane-settings>" << accounts << "</corvane-settings>";
  }

  std::vector<std::string> Synced() {
    std::vector<std::string> accounts;
    for (const auto& event : temp.Events("MailSyncMessages")) accounts.push_back(event["account"]);
    return accounts;
  }

  HRESULT Trigger(std::u16string_view sender, std::u16string_view text, DWORD waitLimit = 30000) {
    return TriggerMatchingAccounts(device->GetPlatform(), kLibrary, sender, text, waitLimit);
  }
};

// "Off" has autoreceive 0 and "Missing" lacks the attribute, so both are skipped, while "yes"
// counts as on. An absent filter passes: "Home" needs just its body word. Two accounts of the same
// name are both handed on.
TEST_F(TriggerMatchingAccountsTest, EveryPassingAccountIsHandedOnInDocumentOrder) {
  WriteSettings(
      R"(<account autoreceive="1" autosend="0"><name>Work</name><sender>alerts</sender><body>new mail</body></account>)"
      R"(<account autoreceive="1" autosend="1"><name>Home</name><body>mail</body></account>)"
      R"(<account autoreceive="0" autosend="1"><name>Off</name></account>)"
      R"(<account autosend="1"><name>Missing</name></account>)"
      R"(<account autoreceive="yes"><name>Eligible</name><sender>alerts</sender></account>)"
      R"(<account autoreceive="1"><name>Work</name></account>)");
  EXPECT_EQ(Trigger(u"alerts@mail.example", u"You have new mail"), S_OK);
  EXPECT_EQ(Synced(), (std::vector<std::string>{"Work", "Home", "Eligible", "Work"}));
}

// Each account fails for its own reason: a sender that does not match, an empty filter, a filter
// of spaces, an empty name, and no name at all although its sender matches.
TEST_F(TriggerMatchingAccountsTest, NothingPassesAndNothingIsHandedOn) {
  WriteSettings(R"(<account autoreceive="1"><name>Work</name><sender>alerts</sender></account>)"
                R"(<account autoreceive="1"><name>Empty</name><sender></sender></account>)"
                R"(<account autoreceive="1"><name>Spaces</name><body>   </body></account>)"
                R"(<account autoreceive="1"><name></name></account>)"
                R"(<account autoreceive="1"><sender>friend</sender></account>)");
  EXPECT_EQ(Trigger(u"friend", u"hi"), E_FAIL);
  EXPECT_TRUE(Synced().empty());
}

TEST_F(TriggerMatchingAccountsTest, AMissingOrBrokenFileMatchesNothing) {
  EXPECT_EQ(Trigger(u"alerts", u"mail"), E_FAIL);
  // The account element is left open, so the file is not well-formed XML.
  WriteSettings("<account autoreceive=\"1\"><name>Work</name>");
  EXPECT_EQ(Trigger(u"alerts", u"mail"), E_FAIL);
  EXPECT_TRUE(Synced().empty());
}

TEST_F(TriggerMatchingAccountsTest, GivesUpWhenTheFileStaysLocked) {
  WriteSettings(R"(<account autoreceive="1"><name>Work</name></account>)");
  test::KernelHarness::InstallProbe(temp);
  test::KernelHarness harness(temp);
  auto holder = harness.StartProbe(u"own " + std::u16string(names::kSettingsFileMutex));
  // Trigger may run only once the other process owns the mutex; otherwise it could get there first
  // and succeed.
  ASSERT_TRUE(test::WaitForDebugText(temp, "owned " + ToUtf8(names::kSettingsFileMutex) + " 0"));
  EXPECT_EQ(Trigger(u"alerts", u"mail", 150), E_FAIL);
  EXPECT_TRUE(Synced().empty());
  holder->Kill();
  // The holder was killed without releasing the mutex, so an abandoned mutex must count as
  // obtained.
  EXPECT_EQ(Trigger(u"alerts", u"mail", 150), S_OK);
}

}  // namespace
}  // namespace corv
