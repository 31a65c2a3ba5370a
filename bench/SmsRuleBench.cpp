// The rule client's work per SMS against two yardsticks: the least that work can
// cost (reading Corvane.xml with pugixml, its XPath selections, one named-mutex round
// trip) and what an SMS daemon's handler costs (a shell spawned per SMS that greps
// the sender).
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>

#include "base/KernelHandle.h"
#include "base/SystemNames.h"
#include "bench/BenchDevice.h"
#include "messaging/MessagingBuffers.h"
#include "settings/SettingsKey.h"
#include "smstrigger/SmsRuleClient.h"

namespace corv::bench {
namespace {

using device::FolderRole;
using device::Property;

constexpr const char16_t* kLibrary = u"\\Program Files\\Corvane\\CorvSMS.dll";
constexpr const char16_t* kMatchingSender = u"alerts-0-x@example.com";

// An account per number, each with its own sender filter, none a part of another's.
std::string SettingsWith(int accounts) {
  std::string xml = "<corvane-settings>";
  for (int i = 0; i < accounts; ++i) {
    xml += "<account autoreceive=\"1\" autosend=\"0\"><name>account" + std::to_string(i) +
           "</name><sender>alerts-" + std::to_string(i) + "-x</sender><body>mail</body></account>";
  }
  return xml + "</corvane-settings>";
}

struct RuleDevice {
  explicit RuleDevice(int accounts) {
    file = *device.temp.Root().ToHostPath(u"\\Program Files\\Corvane\\Corvane.xml");
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << SettingsWith(accounts);
    client = ComPtr<SmsRuleClient>(new SmsRuleClient(device.device->GetPlatform(), kLibrary));
    store = device.OpenStore(u"SMS");
    inbox = device.Folder(u"SMS", FolderRole::Inbox);
  }

  device::EntryId Sms(const std::u16string& from) {
    return device
        .AddMessageWith(inbox, {Property::Text(PR_MESSAGE_CLASS_W, u"IPM.SMStext"),
                                Property::Text(PR_SUBJECT_W, u"You have new mail"),
                                Property::Text(PR_SENDER_EMAIL_ADDRESS_W, from),
                                Property::Text(PR_SENDER_NAME_W, from)})
        .entryId;
  }

  MRCHANDLED Process(device::EntryId sms) {
    ULONG eventType = 0;
    MRCHANDLED handled = MRC_NOT_HANDLED;
    client->ProcessMessage(store.Get(), static_cast<ULONG>(sms.size()),
                           reinterpret_cast<LPENTRYID>(sms.data()),
                           static_cast<ULONG>(inbox.entryId.size()),
                           reinterpret_cast<LPENTRYID>(inbox.entryId.data()), &eventType, &handled);
    return handled;
  }

  BenchDevice device;
  std::filesystem::path file;
  ComPtr<SmsRuleClient> client;
  ComPtr<IMsgStore> store;
  device::StoredObject inbox;
};

// Up to the send/receive request: an SMS that every account's filter is tried on.
void BM_ProcessMessageUntilSync(benchmark::State& state) {
  ReleaseKeptDevices();  // one device bound at a time
  RuleDevice rules(static_cast<int>(state.range(0)));
  device::EntryId sms = rules.Sms(u"friend@example.com");
  for (auto _ : state) {
    if (rules.Process(sms) != MRC_NOT_HANDLED)
      state.SkipWithError("an SMS of no account was handled");
  }
}
BENCHMARK(BM_ProcessMessageUntilSync)->Apply([](auto* b) {
  Measured(b)->Arg(1)->Arg(10)->Arg(100);
});

// The whole of it: the matching account's send/receive and the SMS deleted.
void BM_ProcessMessage(benchmark::State& state) {
  ReleaseKeptDevices();  // one device bound at a time
  RuleDevice rules(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    device::EntryId sms = rules.Sms(kMatchingSender);
    state.ResumeTiming();
    if (rules.Process(sms) != MRC_HANDLED_DONTCONTINUE)
      state.SkipWithError("the SMS was not deleted");
  }
}
BENCHMARK(BM_ProcessMessage)->Apply([](auto* b) { Measured(b)->Arg(1)->Arg(10)->Arg(100); });

// The least of it: the same file read, parsed and selected from, under the same lock.
void BM_ParseFloor(benchmark::State& state) {
  ReleaseKeptDevices();  // one device bound at a time
  RuleDevice rules(static_cast<int>(state.range(0)));
  Kernel& kernel = rules.device.device->Kernel();
  std::size_t matched = 0;
  for (auto _ : state) {
    NamedMutex lock(kernel, names::kSettingsFileMutex);
    lock.Wait(INFINITE);
    std::ifstream in(rules.file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    pugi::xml_document document;
    document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata,
                         pugi::encoding_utf8);
    for (const pugi::xpath_node& node :
         document.select_nodes("/corvane-settings/account[@autoreceive != \"0\"]")) {
      for (const char* child : {"name", "sender", "body"}) {
        pugi::xpath_node found = node.node().select_node(child);
        std::string text = pugi::xpath_query("string(.)").evaluate_string(found);
        matched += text.find("friend") != std::string::npos ? 1 : 0;
      }
    }
    benchmark::DoNotOptimize(matched);
  }
}
BENCHMARK(BM_ParseFloor)->Apply([](auto* b) { Measured(b)->Arg(1)->Arg(10)->Arg(100); });

// An SMS daemon's way: a shell per SMS, whose grep of the sender decides.
void BM_SpawnPerSms(benchmark::State& state) {
  ReleaseKeptDevices();  // one device bound at a time
  for (auto _ : state) {
    pid_t child = ::fork();
    if (child == 0) {
      ::execl("/bin/sh", "sh", "-c", "printf '%s\\n' \"$0\" | grep -qF alerts-0-x",
              "alerts-0-x@example.com", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the handler failed");
  }
}
BENCHMARK(BM_SpawnPerSms)->Apply([](auto* b) { Measured(b); });

}  // namespace
}  // namespace corv::bench
