// A message store's change reaching a subscriber's OnNotify on the subscribing
// thread, against the least such a change can cost: an SQLite commit and the wake-up
// of another process.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "bench/BenchDevice.h"

namespace corv::bench {
namespace {

using device::FolderRole;

void BM_StoreChangeToOnNotify(benchmark::State& state) {
  ReleaseKeptDevices();      // one device bound at a time
  test::RecordingSink sink;  // first: the store's subscription holds it until the store goes
  BenchDevice device;
  ComPtr<IMsgStore> store = device.OpenStore(u"Work");
  ULONG connection = 0;
  store->Advise(0, nullptr, fnevObjectCreated, &sink, &connection);
  device::StoredObject inbox = device.Folder(u"Work", FolderRole::Inbox);
  for (auto _ : state) {
    std::size_t seen = sink.seen.size();
    device.AddMessage(inbox, u"Hello");
    device.PumpUntil([&] { return sink.seen.size() > seen; });
  }
  store->Unadvise(connection);
}
BENCHMARK(BM_StoreChangeToOnNotify)->Apply([](auto* b) { Measured(b); });

// A child that answers each byte on one pipe with a byte on the other.
class EchoProcess {
 public:
  EchoProcess() {
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
    child = ::fork();
    if (child == 0) {
      // Without the parent's ends, the child sees the end of its input with the parent's.
      ::close(toChild[1]);
      ::close(fromChild[0]);
      char byte;
      while (::read(toChild[0], &byte, 1) == 1 && ::write(fromChild[1], &byte, 1) == 1) {
      }
      ::_exit(0);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    toChild[0] = fromChild[1] = -1;
  }
  ~EchoProcess() {
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) {
      if (fd >= 0) ::close(fd);
    }
    if (child > 0) ::waitpid(child, nullptr, 0);
  }
  bool RoundTrip() {
    char byte = 1;
    return ::write(toChild[1], &byte, 1) == 1 && ::read(fromChild[0], &byte, 1) == 1;
  }

 private:
  int toChild[2] = {-1, -1};
  int fromChild[2] = {-1, -1};
  pid_t child = -1;
};

void BM_CommitAndWakeUp(benchmark::State& state) {
  ReleaseKeptDevices();  // one device bound at a time
  test::TempDevice folder;
  std::string file = (folder.Path() / "bare.sqlite").string();
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; CREATE TABLE t (v BLOB)",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES (randomblob(200))", -1, &insert, nullptr);
  EchoProcess other;
  for (auto _ : state) {
    sqlite3_step(insert);
    sqlite3_reset(insert);
    if (!other.RoundTrip()) state.SkipWithError("the other process is gone");
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
}
BENCHMARK(BM_CommitAndWakeUp)->Apply([](auto* b) { Measured(b); });

}  // namespace
}  // namespace corv::bench
