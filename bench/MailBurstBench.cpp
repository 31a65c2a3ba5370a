// A burst of mail on a running device: a thousand messages wait on the account's
// server, one send/receive downloads them, and the service announces each. What
// counts is how long after the last download the last alert comes.
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "bench/BenchDevice.h"
#include "device/system/Device.h"
#include "device/system/clock/DeviceClock.h"
#include "device/system/messaging/EmlMessage.h"
#include "device/system/messaging/MailServer.h"
#include "settings/SettingsFile.h"
#include "support/Corvdevice.h"
#include "text/Utf.h"

namespace corv::bench {
namespace {

constexpr int kMails = 1000;

// The journal's time of an entry, in seconds.
double SecondsOf(const test::JournalEntry& entry) {
  std::string time = entry.value("time", "");
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double second = 0;
  std::sscanf(time.c_str(), "%d-%d-%dT%d:%d:%lf", &year, &month, &day, &hour, &minute, &second);
  return ((day * 24.0 + hour) * 60 + minute) * 60 + second;
}

void BM_MailBurst(benchmark::State& state) {
  ReleaseKeptDevices();
  for (auto _ : state) {
    test::TempDevice temp{{u"Work"}};
    test::InstallOnDevice(temp, "CorvSvc.so", u"\\Program Files\\Corvane\\CorvSvc.dll");
    test::InstallOnDevice(temp, "CVSvcStart", u"\\Program Files\\Corvane\\CVSvcStart.exe");
    test::Corvdevice(temp, {"regsvr", "\\Program Files\\Corvane\\CorvSvc.dll"});
    {
      device::Device& bound = device::BindThisDevice(temp.Path(), "corv_bench");
      SettingsFile(bound.GetPlatform(), u"\\Program Files\\Corvane\\Corvane.exe")
          .WriteAccounts({{u"Work", std::nullopt, std::nullopt, std::vector<std::uint8_t>{1},
                           AccountMode::AutoReceive}});
      device::MailServer server(bound.Root(), u"Work");
      for (int i = 0; i < kMails; ++i) {
        device::MailContent mail;
        mail.senderAddress = u"boss@work.example";
        mail.to = u"Work";
        mail.subject = u"Figures " + ToUtf16(std::to_string(i));
        (void)server.Arrive(device::ComposeEml(mail, bound.Clock().NowUtcTicks()));
      }
    }
    // The record and the sound, whose journal entry marks the alert; no viewer.
    const char* key = "HKCU\\Software\\Tessaline Corvane";
    test::Corvdevice(temp, {"reg", "set", key, "ShowNotification", "--dword", "3"});
    test::Corvdevice(temp, {"reg", "set", key, "AutoDownload", "--dword", "0"});
    test::Corvdevice(temp, {"reg", "set", key, "Disable", "--dword", "0"});
    test::RunningDevice running(temp);
    if (!temp.WaitForEvents("ServiceStart", 1)) {
      state.SkipWithError("the service did not start");
      break;
    }
    test::Corvdevice(temp, {"mail", "sync", "Work"});
    if (!temp.WaitForEvents("PlaySound", kMails, std::chrono::minutes(10))) {
      state.SkipWithError("not every mail was announced");
      break;
    }
    double lastDownload = 0, lastAlert = 0;
    for (const auto& entry : temp.Journal()) {
      if (entry.value("event", "") == "MailReceived") lastDownload = SecondsOf(entry);
      if (entry.value("event", "") == "PlaySound") lastAlert = SecondsOf(entry);
    }
    state.SetIterationTime(lastAlert - lastDownload);
  }
}
BENCHMARK(BM_MailBurst)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corv::bench
