// The `reg` and `init` verbs, run as the built corvdevice program on fresh devices.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "device/system/registry/SqliteRegistry.h"
#include "support/Corvdevice.h"
#include "support/RegistryValues.h"
#include "support/TempDevice.h"
#include "text/TextBytes.h"

namespace corv::host {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ProgramRun;
using test::StoredValue;

// Binary mode keeps the bytes as they are, so results can be compared exactly. A file that cannot
// be opened reads as an empty string.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first line break must also be the last character: "a\n" passes, while "a" and "a\nb\n" do
// not. The empty check is needed because size() - 1 would wrap round to npos, which is also what
// find returns, and empty text would pass.
bool IsOneLine(const std::string& text) {
  return !text.empty() && text.find('\n') == text.size() - 1;
}

// Takes any path, not just a TempDevice, so the tests can also point the program at missing
// folders and at folders that are no device. The device option has to come before the verb's own
// arguments.
ProgramRun Corvdevice(const fs::path& device, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"--device", device.string()});
  return test::RunProgram(test::BuiltFile("corvdevice"), arguments);
}

// Reg works through the program, while Stored and Put open the registry file directly. Each side
// can thus be checked against the other: what the verb writes is read back as raw bytes, and raw
// bytes are shown by the verb. Every test gets a fresh device.
class RegVerbTest : public ::testing::Test {
 protected:
  ProgramRun Reg(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "reg");
    return Corvdevice(device.Path(), arguments);
  }
  // Opens the registry anew on each call, so it sees what other processes have written. A failed
  // open also returns nullopt, but it records a test failure first, so a check that a value is
  // absent cannot pass because of it.
  std::optional<StoredValue> Stored(HKEY root, const char16_t* path, const char16_t* name) {
    auto registry = device::SqliteRegistry::Open(device.Root().RegistryFile());
    if (!registry) {
      ADD_FAILURE() << registry.ErrorMessage();
      return std::nullopt;
    }
    return test::GetValue(**registry, root, path, name);
  }
  // Stores the bytes unchecked under the given type, which lets tests plant data that does not fit
  // its type.
  void Put(HKEY root, const char16_t* path, const char16_t* name, DWORD type, const Bytes& data) {
    auto registry = device::SqliteRegistry::Open(device.Root().RegistryFile());
    ASSERT_TRUE(registry) << registry.ErrorMessage();
    test::PutValue(**registry, root, path, name, type, data);
  }

  test::TempDevice device;
};

// The command is bound to a reference once, so it runs a single time although its result is used
// repeatedly. As a macro it reports failures at the line of the calling test. Both output streams
// are printed when the exit code is wrong.
#define EXPECT_RUN(run, code, output)                                                              \
  do {                                                                                             \
    const ProgramRun& result_ = (run);                                                             \
    EXPECT_EQ(result_.exitCode, code) << "stdout: " << result_.out << "\nstderr: " << result_.err; \
    EXPECT_EQ(result_.out, output) << "stderr: " << result_.err;                                   \
  } while (false)

TEST_F(RegVerbTest, SetAndGetRoundTripEachTypeInThePhonesLayout) {
  // Numbers may be given in hex, but `get` prints them in decimal.
  EXPECT_RUN(
      Reg({"set", "HKCU\\Software\\Tessaline Corvane", "ShowNotification", "--dword", "0x6"}), 0,
      "");
  // The name is asked for in lower case, as value names match without regard to case.
  EXPECT_RUN(Reg({"get", "HKCU\\Software\\Tessaline Corvane", "shownotification"}), 0, "6\n");
  // A DWORD is stored as four bytes with the lowest first, so 6 becomes 6, 0, 0, 0.
  EXPECT_EQ(Stored(HKEY_CURRENT_USER, u"Software\\Tessaline Corvane", u"ShowNotification"),
            (StoredValue{REG_DWORD, {6, 0, 0, 0}}));
  // This is 2^32 - 1, the largest DWORD. It must come back unsigned and not as -1.
  EXPECT_RUN(Reg({"set", "HKCU\\Software\\Tessaline Corvane", "Disable", "--dword", "4294967295"}),
             0, "");
  EXPECT_RUN(Reg({"get", "HKCU\\Software\\Tessaline Corvane", "Disable"}), 0, "4294967295\n");

  EXPECT_RUN(Reg({"set", "HKCU\\Software\\Tessaline Corvane", "Sound", "--sz",
                  "\\Storage Card\\Wörld.wav"}),
             0, "");
  // Keys may be written with forward slashes and in any case, the root included.
  EXPECT_RUN(Reg({"get", "hkcu/software/tessaline corvane", "Sound"}), 0,
             "\\Storage Card\\Wörld.wav\n");
  // The length is given because the string constructor would otherwise stop before the NUL, which
  // belongs to the stored data: 23 characters and the NUL make 24. The ö counts as one UTF-16
  // unit.
  EXPECT_EQ(Stored(HKEY_CURRENT_USER, u"Software\\Tessaline Corvane", u"Sound"),
            (StoredValue{REG_SZ, TextToBytes(std::u16string(u"\\Storage Card\\Wörld.wav\0", 24))}));

  EXPECT_RUN(Reg({"set", "HKCU\\Software\\Tessaline Corvane", "AccountQueue", "--multi-sz", "Work",
                  "Home mail"}),
             0, "");
  EXPECT_RUN(Reg({"get", "HKCU\\Software\\Tessaline Corvane", "AccountQueue"}), 0,
             "Work\nHome mail\n");
  // Each string ends in a NUL and one more closes the list: 4 + 1 + 9 + 1 + 1 = 16 units.
  EXPECT_EQ(Stored(HKEY_CURRENT_USER, u"Software\\Tessaline Corvane", u"AccountQueue"),
            (StoredValue{REG_MULTI_SZ, TextToBytes(std::u16string(u"Work\0Home mail\0\0", 16))}));

  // The default value is named "".
  EXPECT_RUN(
      Reg({"set", "HKEY_CLASSES_ROOT\\CLSID\\{X}\\InprocServer32", "", "--sz", "\\CorvSMS.dll"}), 0,
      "");
  // Leaving out the name asks for the default value, just as "" does.
  EXPECT_RUN(Reg({"get", "HKCR\\CLSID\\{X}\\InprocServer32"}), 0, "\\CorvSMS.dll\n");
  EXPECT_TRUE(Stored(HKEY_CLASSES_ROOT, u"CLSID\\{X}\\InprocServer32", nullptr));
}

TEST_F(RegVerbTest, SetCreatesMissingKeysAndListShowsThem) {
  // Neither Services\CorvSvc nor a value in it has been written yet, so `set` has to make the key
  // on the way.
  EXPECT_RUN(Reg({"set", "HKLM/Services/CorvSvc", "Order", "--dword", "99"}), 0, "");
  EXPECT_RUN(Reg({"set", "HKLM\\Services\\CorvSvc", "Prefix", "--sz", "CRV"}), 0, "");
  EXPECT_RUN(Reg({"set", "HKLM\\Services\\CorvSvc\\Sub", "", "--multi-sz", "a", "b"}), 0, "");
  Put(HKEY_LOCAL_MACHINE, u"Services\\CorvSvc", u"Blob", REG_BINARY, {0x00, 0xAB, 0x10});
  // Only direct children are listed, so Sub does not appear here. The trailing backslash marks a
  // key.
  EXPECT_RUN(Reg({"list", "HKEY_LOCAL_MACHINE\\Services"}), 0, "CorvSvc\\\n");
  // Subkeys come before values, and values are sorted by name: Blob was written last but is shown
  // first. Tabs separate name, type and data.
  EXPECT_RUN(Reg({"list", "HKLM\\Services\\CorvSvc"}), 0,
             "Sub\\\n"
             "Blob\tREG_BINARY\thex:00ab10\n"
             "Order\tREG_DWORD\t99\n"
             "Prefix\tREG_SZ\tCRV\n");
  // The empty name is shown as (default). Each string is quoted, so one that holds a space can be
  // told from two strings.
  EXPECT_RUN(Reg({"list", "HKLM\\Services\\CorvSvc\\Sub"}), 0,
             "(default)\tREG_MULTI_SZ\t\"a\" \"b\"\n");
}

TEST_F(RegVerbTest, GetShowsMalformedDataAsHex) {
  // Text and numbers whose bytes break the layout of their type are shown as raw hex in stored
  // order, not repaired or cut. The last two rows are not malformed: binary data and an unknown
  // type simply have no other form.
  const struct {
    DWORD type;
    Bytes data;
    const char* shown;
  } cases[] = {
      {REG_SZ, {'a', 0, 'b'}, "hex:610062\n"},       // odd length
      {REG_SZ, {'a', 0, 'b', 0}, "hex:61006200\n"},  // no NUL
      {REG_EXPAND_SZ, {}, "hex:\n"},
      {REG_MULTI_SZ, {'a', 0, 0, 0}, "hex:61000000\n"},  // one NUL only
      {REG_DWORD, {1, 0}, "hex:0100\n"},
      {REG_BINARY, {0xDE, 0xAD}, "hex:dead\n"},
      {0x12345, {7}, "hex:07\n"},
  };
  for (const auto& c : cases) {
    // Every case overwrites the same value, so its type must be replaced along with its data.
    Put(HKEY_CURRENT_USER, u"Odd", u"Value", c.type, c.data);
    EXPECT_RUN(Reg({"get", "HKCU\\Odd", "Value"}), 0, c.shown);
  }
}

TEST_F(RegVerbTest, DeleteRemovesAValueOrAWholeKey) {
  // Writing three levels down also creates the keys between, which gives the later deletion of the
  // whole key something to recurse into.
  Put(HKEY_CURRENT_USER, u"Gone\\Deeper\\Deepest", u"V", REG_DWORD, {1, 0, 0, 0});
  Put(HKEY_CURRENT_USER, u"Gone", u"V", REG_DWORD, {1, 0, 0, 0});
  Put(HKEY_CURRENT_USER, u"Gone", u"", REG_DWORD, {2, 0, 0, 0});
  // An empty name is not the same as no name: "" removes just the default value, while leaving the
  // argument out removes the key with everything below it.
  EXPECT_RUN(Reg({"delete", "HKCU\\Gone", ""}), 0, "");
  EXPECT_FALSE(Stored(HKEY_CURRENT_USER, u"Gone", u""));
  EXPECT_TRUE(Stored(HKEY_CURRENT_USER, u"Gone", u"V"));
  EXPECT_RUN(Reg({"delete", "HKCU\\Gone", "v"}), 0, "");
  EXPECT_FALSE(Stored(HKEY_CURRENT_USER, u"Gone", u"V"));
  EXPECT_RUN(Reg({"delete", "HKCU\\Gone"}), 0, "");
  EXPECT_FALSE(Stored(HKEY_CURRENT_USER, u"Gone\\Deeper\\Deepest", u"V"));
  // Only the key that came with the fresh device is left, so Gone itself has disappeared and not
  // just its values.
  EXPECT_RUN(Reg({"list", "HKCU"}), 0, "ControlPanel\\\n");
}

TEST_F(RegVerbTest, FailuresAreOneLineWithTheRightStatus) {
  // Status 2 means the command was badly written, and 1 that a well-formed request could not be
  // carried out. Messages about keys spell the root in full even when it was given as HKCU. The
  // value 0x100000000 is 2^32, one more than a DWORD can hold.
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    const char* named;  // what the message must name
  } cases[] = {
      {{"get", "HKEY_USERS\\X", "V"}, 2, "HKEY_USERS"},
      {{"get", "Software\\X"}, 2, "Software"},
      {{"get", "HKCU\\Missing", "V"}, 1, "HKEY_CURRENT_USER\\Missing"},
      {{"get", "HKCU\\ControlPanel\\Sounds\\E-mail", "Missing"}, 1, "Missing"},
      {{"delete", "HKCU\\Missing"}, 1, "HKEY_CURRENT_USER\\Missing"},
      {{"delete", "HKCU\\ControlPanel", "Missing"}, 1, "Missing"},
      {{"delete", "HKLM"}, 1, "HKEY_LOCAL_MACHINE"},
      {{"list", "HKCU\\Missing"}, 1, "HKEY_CURRENT_USER\\Missing"},
      {{"set", "HKCU\\X", "V"}, 2, "--dword"},
      {{"set", "HKCU\\X", "V", "--dword", "1", "--sz", "a"}, 2, "--sz"},
      {{"set", "HKCU\\X", "V", "--dword", "12x"}, 2, "12x"},
      {{"set", "HKCU\\X", "V", "--dword", "0x100000000"}, 2, "0x100000000"},
      {{"set", "HKCU\\X", "V", "--dword", "-1"}, 2, "-1"},
      {{"set", "HKCU\\X", "V", "--multi-sz", "", "b"}, 2, "empty string"},
      {{"frobnicate"}, 2, "no verb \"frobnicate\""},
  };
  for (const auto& c : cases) {
    ProgramRun run = Reg(c.arguments);
    // The first and last arguments label a failure, as the cases share one loop. Every case has at
    // least one argument, so both exist.
    SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_TRUE(IsOneLine(run.err)) << run.err;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // Nothing that failed wrote anything.
  EXPECT_FALSE(Stored(HKEY_CURRENT_USER, u"X", u"V"));
}

TEST_F(RegVerbTest, AMissingDeviceOrABrokenRegistryIsNamed) {
  const fs::path missing = device.Path() / "nowhere";
  ProgramRun run = Corvdevice(missing, {"reg", "get", "HKCU\\ControlPanel", "X"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(IsOneLine(run.err)) << run.err;
  EXPECT_NE(run.err.find(missing.string()), std::string::npos) << run.err;
  // Naming a missing device must not create it as a side effect.
  EXPECT_FALSE(fs::exists(missing));

  const fs::path file = device.Root().RegistryFile();
  fs::remove(file);
  {
    // The stream is a temporary inside its own block, so the text is written and the file closed
    // before anything reads it.
    std::ofstream(file, std::ios::binary) << "this is not a registry, but it is somebody's file\n";
  }
  const std::string before = ReadFile(file);
  for (const char* verb : {"get", "set", "delete", "list"}) {
    std::vector<std::string> arguments{verb, "HKCU\\ControlPanel", "X"};
    // The arguments are fitted to each verb: `set` needs a typed value and `list` takes no value
    // name. Otherwise the verb would stop at bad usage with status 2 and never reach the broken
    // file.
    if (std::string(verb) == "set") arguments.insert(arguments.end(), {"--dword", "1"});
    if (std::string(verb) == "list") arguments.pop_back();
    run = Reg(arguments);
    EXPECT_EQ(run.exitCode, 1) << verb;
    EXPECT_TRUE(IsOneLine(run.err)) << run.err;
    EXPECT_NE(run.err.find(file.string()), std::string::npos) << run.err;
  }
  // A file that is not a registry must be left byte for byte as it was, not replaced by a new one,
  // even by `set`.
  EXPECT_EQ(ReadFile(file), before);
}

TEST_F(RegVerbTest, AnotherProcessesChangesReachAnOpenRegistry) {
  // This registry stays open for the whole test while other processes write to the same file.
  auto opened = device::SqliteRegistry::Open(device.Root().RegistryFile());
  ASSERT_TRUE(opened) << opened.ErrorMessage();
  device::SqliteRegistry& registry = **opened;
  HKEY key = nullptr;
  ASSERT_EQ(registry.RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Tessaline Corvane", 0, nullptr,
                                     0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD seven = 7;
  // The raw bytes of the number are handed over, and 4 is their count.
  ASSERT_EQ(registry.RegSetValueExW(key, u"EnableSleep", 0, REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&seven), 4),
            ERROR_SUCCESS);
  EXPECT_RUN(Reg({"get", "HKCU\\Software\\Tessaline Corvane", "EnableSleep"}), 0, "7\n");

  EXPECT_RUN(Reg({"set", "HKCU\\Software\\Tessaline Corvane", "EnableSleep", "--dword", "1"}), 0,
             "");
  // Read through the handle opened earlier, the value must be the other process's 1 and not the 7
  // this process wrote.
  EXPECT_EQ(test::GetValue(registry, key, nullptr, u"EnableSleep"),
            (StoredValue{REG_DWORD, {1, 0, 0, 0}}));

  // Removes the parent, so the key behind the open handle goes with it.
  EXPECT_RUN(Reg({"delete", "HKCU\\Software"}), 0, "");
  // A handle that outlives its key reports the deletion, not merely a missing value, and can still
  // be closed.
  EXPECT_EQ(registry.RegQueryValueExW(key, u"EnableSleep", nullptr, nullptr, nullptr, nullptr),
            ERROR_KEY_DELETED);
  EXPECT_EQ(registry.RegCloseKey(key), ERROR_SUCCESS);
}

// `init` on folders of every kind.
class InitVerbTest : public ::testing::Test {
 protected:
  // Must be declared before the folder, whose path is built from it. The folder does not exist at
  // first, so `init` has to create it.
  test::TempDevice scratch;
  fs::path folder = scratch.Path() / "phone";
};

TEST_F(InitVerbTest, CreatesADeviceWithTheDeviceKeysAndRefusesToRepeatWithoutForce) {
  ProgramRun run = Corvdevice(folder, {"init"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const char* part : {"fs/Windows", "fs/Program Files", "fs/Application Data", "run",
                           "device.json", "journal.jsonl", "registry.db"}) {
    EXPECT_TRUE(fs::exists(folder / part)) << part;
  }
  EXPECT_RUN(Corvdevice(folder, {"reg", "get", "HKCU\\ControlPanel\\Sounds\\E-mail", "Sound"}), 0,
             "\\Windows\\Default.wav\n");
  EXPECT_RUN(
      Corvdevice(folder, {"reg", "get", "HKCU\\ControlPanel\\SoundCategories\\System", "InitVol"}),
      0, "5\n");
  // A mark of the test's own, used below to tell whether a later `init` kept the registry or
  // replaced it.
  EXPECT_RUN(Corvdevice(folder, {"reg", "set", "HKCU\\Mine", "V", "--dword", "1"}), 0, "");

  run = Corvdevice(folder, {"init"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(IsOneLine(run.err)) << run.err;
  EXPECT_NE(run.err.find(folder.string()), std::string::npos) << run.err;
  // The refused `init` must leave the existing registry alone, so the mark is still there.
  EXPECT_RUN(Corvdevice(folder, {"reg", "get", "HKCU\\Mine", "V"}), 0, "1\n");

  // --force makes it anew.
  run = Corvdevice(folder, {"init", "--force"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The mark is gone, so the forced `init` built a new registry and did not just add to the old
  // one.
  EXPECT_EQ(Corvdevice(folder, {"reg", "get", "HKCU\\Mine", "V"}).exitCode, 1);
  EXPECT_RUN(
      Corvdevice(folder, {"reg", "get", "HKCU\\ControlPanel\\SoundCategories\\System", "InitVol"}),
      0, "5\n");
}

TEST_F(InitVerbTest, NeverTouchesAFolderThatIsNotADevice) {
  fs::create_directories(folder);
  { std::ofstream(folder / "thesis.txt") << "years of work"; }
  // Force allows an existing device to be replaced, not a folder with other content, so both runs
  // must be refused in the same way.
  for (bool force : {false, true}) {
    ProgramRun run = Corvdevice(folder, force ? std::vector<std::string>{"init", "--force"}
                                              : std::vector<std::string>{"init"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(IsOneLine(run.err)) << run.err;
    EXPECT_NE(run.err.find(folder.string()), std::string::npos) << run.err;
  }
  EXPECT_EQ(ReadFile(folder / "thesis.txt"), "years of work");
  // The single entry is the thesis, so a refused `init` leaves no half-made device behind either.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

  // An empty folder is fine.
  fs::remove(folder / "thesis.txt");
  EXPECT_EQ(Corvdevice(folder, {"init"}).exitCode, 0);
}

}  // namespace
}  // namespace corv::host
