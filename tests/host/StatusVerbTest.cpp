// `corvdevice status` on a fresh stopped device and on a running one with Corvane
// installed, options set, a start scheduled, notifications pending, a program
// running and mail read, unread and waiting: the JSON report says each, and the
// plain report says it in words.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "device/system/clock/Calendar.h"
#include "device/system/services/DeviceScheduler.h"
#include "store/NotificationStore.h"
#include "support/Corvdevice.h"
#include "support/DeviceFixture.h"
#include "support/FixedClock.h"
#include "support/WindowFixture.h"

namespace corv {
namespace {

using Json = nlohmann::json;
using test::At;

constexpr const char* kSettingsKey = "HKCU\\Software\\Tessaline Corvane";

// Keeps the order of the report. An item without the field gives an empty string, so it shows up
// in the comparison instead of being skipped.
std::vector<std::string> Names(const Json& items, const char* field) {
  std::vector<std::string> names;
  for (const Json& item : items) names.push_back(item.value(field, ""));
  return names;
}

// A thread joined when the scope ends, after what was declared later has ended.
struct JoinedThread {
  // Destroying a std::thread that is still joinable ends the whole process, so it is joined first.
  // The check covers a test that stopped before the thread was started.
  ~JoinedThread() {
    if (thread.joinable()) thread.join();
  }
  std::thread thread;
};

class StatusVerbTest : public test::DeviceFixture {
 protected:
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The result comes
  // back even after a failure.
  test::ProgramRun Run(const std::vector<std::string>& arguments) {
    test::ProgramRun run = test::Corvdevice(temp, arguments);
    EXPECT_EQ(run.exitCode, 0) << arguments[0] << ": " << run.err;
    return run;
  }
  Json Report() {
    test::ProgramRun run = Run({"status", "--json"});
    // With exceptions turned off, text that is not JSON gives a discarded value. The object check
    // then fails and prints the raw output.
    Json report = Json::parse(run.out, nullptr, false);
    EXPECT_TRUE(report.is_object()) << run.out;
    return report;
  }
};

TEST_F(StatusVerbTest, AFreshDeviceIsStoppedWithoutCorvane) {
  Json report = Report();
  EXPECT_EQ(report["running"], false);
  EXPECT_EQ(report["corvane"]["installed"], false);
  EXPECT_TRUE(report["corvane"]["files"].empty());
  // The same nine files are counted as installed in the other test.
  EXPECT_EQ(report["corvane"]["missing"].size(), 9u);
  // A single thing that is absent is reported as null, while lists are present but empty.
  EXPECT_TRUE(report["corvane"]["service"].is_null());
  EXPECT_TRUE(report["corvane"]["ruleClients"].empty());
  EXPECT_TRUE(report["settings"].is_null()) << "no settings key before the installation";
  EXPECT_TRUE(report["scheduledStarts"].empty());
  EXPECT_TRUE(report["notifications"].empty());
  EXPECT_TRUE(report["programs"].empty());
  // These stores exist without any mail account having been set up.
  EXPECT_EQ(Names(report["stores"], "name"),
            (std::vector<std::string>{"SMS", "MMS", "ActiveSync"}));

  std::string plain = Run({"status"}).out;
  EXPECT_TRUE(plain.starts_with("stopped: " + temp.Path().string() + "\n")) << plain;
  EXPECT_NE(plain.find("\nCorvane: not installed"), std::string::npos) << plain;
}

TEST(StatusVerb, TellsWhatARunningDeviceWithCorvaneHoldsAndRuns) {
  test::TempDevice temp({u"Work", u"Home"});
  // Binds this process to the same device, so that the scheduler and the notification store can be
  // filled directly as well as through verbs.
  device::Device& bound = device::BindThisDevice(temp.Path(), "corv_tests");
  auto run = [&](const std::vector<std::string>& arguments) {
    test::ProgramRun done = test::Corvdevice(temp, arguments);
    EXPECT_EQ(done.exitCode, 0) << arguments[0] << ": " << done.err;
    return done;
  };
  test::InstallOnDevice(temp, "corv_sample_program", u"\\Sample.exe");
  // With the clock set to this time, the start scheduled below for the next morning still lies
  // ahead and stays pending in the report.
  run({"clock", "set", "2026-12-22 12:00"});
  // The sample program ends with its two soft keys at the end, or with the device.
  JoinedThread sample;
  // Declared after the thread, so it is destroyed first. If the test stops early, the device goes
  // down and ends the program, and only then is the thread joined.
  test::RunningDevice running(temp);

  // Two mails downloaded, one of them read; one more waits on the server.
  for (const char* subject : {"First", "Second"}) {
    run({"mail", "arrive", "Work", "--from", "ann@example.com", "--subject", subject});
  }
  run({"mail", "sync", "Work"});
  // Both mails must be in before the listing, or the counts below could be short.
  ASSERT_TRUE(temp.WaitForEvents("MailReceived", 2));
  std::string listed = run({"mail", "list", "Work"}).out;
  // The id is the text before the first tab of the listing. Which of the two mails gets read does
  // not matter, as only the counts are checked.
  run({"mail", "read", "Work", listed.substr(0, listed.find('\t'))});
  // Arrives after the only sync, so it stays on the server and is reported as waiting.
  run({"mail", "arrive", "Work", "--from", "bo@example.com", "--subject", "Third"});

  run({"install"});
  // The options are set after the installation, so they stand over whatever it wrote. 5 is 4 + 1,
  // which the report reads as window and vibration on and sound off.
  run({"reg", "set", kSettingsKey, "ShowNotification", "--dword", "5"});
  run({"reg", "set", kSettingsKey, "EnableSleep", "--dword", "1"});
  // The two times are packed one byte per field: 0x17 and 0x00 are 23:00, the start, and 0x06 and
  // 0x1E are 06:30, the end.
  run({"reg", "set", kSettingsKey, "SleepTime", "--dword", std::to_string(0x061E1700)});
  run({"reg", "set", kSettingsKey, "AccountQueue", "--multi-sz", "Work", "Home"});
  SYSTEMTIME at = At(2026, 12, 23, 6, 30);
  ASSERT_TRUE(bound.Scheduler().CeRunAppAtTime(u"\\Program Files\\Corvane\\CVSvcStart.exe", &at));
  {
    // The block closes the store before the status verb reads it from another process.
    NotificationStore store(bound.GetPlatform());
    ASSERT_TRUE(store.MountVolume());
    store.CreateDatabase();
    ASSERT_TRUE(store.OpenDatabase(nullptr));
    store.LockStore();
    // The older record is appended first, while the report must list the newer one first, so the
    // order cannot be right by accident.
    for (int hour : {9, 10}) {
      FILETIME arrival = FileTimeOf(*device::TicksFromFields(At(2026, 12, 22, hour, 15)));
      EXPECT_NE(store.AppendRecord({arrival, hour == 9 ? u"Home" : u"Work", {1, 2, 3}}), 0u);
    }
    store.UnlockStore();
  }
  // `run --wait` returns only when the program ends, so it needs a thread of its own.
  sample.thread = std::thread([&] { test::Corvdevice(temp, {"run", "--wait", "\\Sample.exe"}); });
  // `screen` succeeds only once a window is shown. By then the program counts as running and can
  // take the keys sent at the end.
  ASSERT_TRUE(test::WaitUntil([&] { return test::Corvdevice(temp, {"screen"}).exitCode == 0; },
                              std::chrono::seconds(20)));

  test::ProgramRun status = run({"status", "--json"});
  Json report = Json::parse(status.out, nullptr, false);
  ASSERT_TRUE(report.is_object()) << status.out;
  EXPECT_EQ(report["running"], true);
  EXPECT_EQ(Names(report["services"], "device"), (std::vector<std::string>{"CRV0:"}));
  const Json& corvane = report["corvane"];
  EXPECT_EQ(corvane["installed"], true);
  EXPECT_EQ(corvane["files"].size(), 9u);
  EXPECT_EQ(corvane["service"]["dll"], "\\Program Files\\Corvane\\CorvSvc.dll");
  // Asserted, because the next lines index the first entry.
  ASSERT_EQ(corvane["ruleClients"].size(), 1u);
  EXPECT_EQ(corvane["ruleClients"][0]["clsid"], "{538E6602-66F0-4596-9782-57D0DC1F698F}");
  EXPECT_EQ(corvane["ruleClients"][0]["dll"], "\\Program Files\\Corvane\\CorvSMS.dll");

  const Json& settings = report["settings"];
  EXPECT_EQ(settings["Disable"], 0);
  EXPECT_EQ(settings["alerts"],
            (Json{{"ShowNotification", 5}, {"window", true}, {"sound", false}, {"vibrate", true}}));
  EXPECT_EQ(settings["sleepWindow"], (Json{{"on", true}, {"from", "23:00"}, {"until", "06:30"}}));
  EXPECT_EQ(settings["autoDownload"], false);
  EXPECT_EQ(settings["sound"], "\\Program Files\\Corvane\\Notify.wav");
  EXPECT_EQ(settings["AccountQueue"], (Json{"Work", "Home"}));

  ASSERT_EQ(report["scheduledStarts"].size(), 1u);
  EXPECT_EQ(report["scheduledStarts"][0]["at"], "2026-12-23 06:30:00");
  EXPECT_EQ(report["scheduledStarts"][0]["program"], "\\Program Files\\Corvane\\CVSvcStart.exe");
  EXPECT_EQ(Names(report["notifications"], "account"), (std::vector<std::string>{"Work", "Home"}))
      << "newest first";
  EXPECT_EQ(report["notifications"][0]["arrived"], "2026-12-22 10:15:00");
  EXPECT_EQ(Names(report["programs"], "program"), (std::vector<std::string>{"\\Sample.exe"}));

  // The report also holds stores that belong to no account, so this one is looked up by name. If
  // it is missing, work stays null and the checks below fail.
  Json work;
  for (const Json& store : report["stores"]) {
    if (store["name"] == "Work") work = store;
  }
  // Two mails were synced and one of them was read.
  EXPECT_EQ(work["inbox"], (Json{{"messages", 2}, {"unread", 1}})) << report["stores"];
  EXPECT_EQ(work["outbox"], 0);
  EXPECT_EQ(work["waitingOnServer"], 1);

  std::string plain = run({"status"}).out;
  // The line breaks at both ends make each entry match whole lines, so extra or missing words are
  // noticed.
  for (const char* line :
       {"\n  service CorvSvc as CRV0: from \\Program Files\\Corvane\\CorvSvc.dll\n",
        "\n  alerts: notification window, vibration (ShowNotification 5)\n",
        "\n  sleep window: on, 23:00 to 06:30\n", "\n  AccountQueue: Work, Home\n",
        "\n  2026-12-23 06:30:00 \\Program Files\\Corvane\\CVSvcStart.exe\n",
        "\n  Work, recorded 2026-12-22 10:15:00\n",
        "\n  Work: Inbox 2 (1 unread), Outbox 0, 1 waiting on the server\n"}) {
    EXPECT_NE(plain.find(line), std::string::npos) << line << " is not in:\n" << plain;
  }
  // Only the start is compared, as the process id differs from run to run.
  EXPECT_TRUE(plain.starts_with("running (pid ")) << plain;

  // The first press closes the dialog and the second the message box that follows. The program
  // then ends, and the waiting thread can be joined.
  run({"key", "soft1"});
  run({"key", "soft1"});
}

}  // namespace
}  // namespace corv
