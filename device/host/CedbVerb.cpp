// `cedb`: lists the records of a property-database volume, in each database's first
// sort order.
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "device/host/Verb.h"
#include "device/system/clock/DeviceClock.h"
#include "device/system/database/PropertyVolume.h"
#include "platform/Files.h"
#include "text/Utf.h"

namespace corv::host {
namespace {

// Pads to eight digits so that identifiers line up: 0x1F gives 0x0000001F.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// Turns a property's value into one line of text. Times and plain integers are both held as 64-bit
// numbers, so the type inside the property's identifier tells them apart; a time is shown as a
// date and also as its raw number.
std::string Shown(const device::StoredProperty& property) {
  if (auto* number = std::get_if<std::int64_t>(&property.value)) {
    if (TypeFromPropId(property.id) == CEVT_FILETIME) {
      return device::DeviceClock::FormatIso(*number) + " (" + std::to_string(*number) + ")";
    }
    return std::to_string(*number);
  }
  if (auto* real = std::get_if<double>(&property.value)) return std::to_string(*real);
  if (auto* text = std::get_if<std::u16string>(&property.value)) {
    // JSON quoting escapes quotes and line breaks, which keeps a text on one output line.
    return nlohmann::json(ToUtf8(*text)).dump();
  }
  std::string bytes;
  // Reached when the value is no number or text. A further alternative in the variant would make
  // std::get throw here unless it gets a branch above. The bytes 0A and FF print as 0AFF.
  for (std::uint8_t byte : std::get<std::vector<std::uint8_t>>(property.value)) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02X", byte);
    bytes += pair;
  }
  return bytes.empty() ? "(empty)" : bytes;
}

}  // namespace

void AddCedbVerb(CLI::App& app, VerbContext& context) {
  auto* cedb = app.add_subcommand(
      "cedb", "list the records of a property-database volume, e.g. \\CVNotifications.vol");
  auto* volumeOption = cedb->add_option("VOLUME", "the volume file's device path")->required();
  auto* databaseOption = cedb->add_option("DATABASE", "only this database");
  cedb->callback([&context, volumeOption, databaseOption] {
    device::DeviceRoot root = context.RequireDevice();
    std::string volumePath = volumeOption->as<std::string>();
    auto host = root.ToHostPath(ToUtf16(volumePath));
    if (!host) throw VerbFailure{host.ErrorMessage()};
    // Tested before opening, so that a missing file gets its own message and is not reported as
    // something other than a volume.
    if (!std::filesystem::exists(*host))
      throw VerbFailure{"no volume " + volumePath + " on the device"};
    DWORD error = 0;
    std::string reason;
    auto volume = device::PropertyVolume::Open(*host, OPEN_EXISTING, error, &reason);
    if (!volume) {
      if (reason.empty()) reason = "error " + std::to_string(error);
      throw VerbFailure{
          volumePath +
          (error == ERROR_FILE_CORRUPT ? " cannot be read: " : " is not a database volume: ") +
          reason};
    }
    std::vector<device::DatabaseDescription> databases = volume->Databases();
    if (databaseOption->count() > 0) {
      std::string name = databaseOption->as<std::string>();
      auto found = volume->FindDatabase(0, ToUtf16(name));
      if (!found) throw VerbFailure{"no database " + name + " in " + volumePath};
      // Narrows the list to one entry, so the loop below serves both forms of the command.
      databases = {*found};
    }
    for (const auto& database : databases) {
      // The count is taken before the records are walked, so it can differ from the number listed
      // if the volume changes meanwhile.
      std::cout << "database " << nlohmann::json(ToUtf8(database.name)).dump() << " type "
                << database.type << ", " << volume->CountRecords(database) << " records\n";
      // A database without sort orders has no order 0 to ask for, so -1 is passed instead.
      int order = database.sortOrders.empty() ? -1 : 0;
      // An oid of 0 marks the end. Each step starts from the last position found, and the continue
      // below still takes that step, so a deleted record does not stop the listing.
      for (auto at = volume->SeekFirst(database, order, 0, false); at.oid != 0;
           at = volume->SeekFrom(database, order, at, 1)) {
        std::cout << "record " << at.oid << "\n";
        auto properties = volume->ReadRecord(database, at.oid);
        if (!properties) {
          // Deleted since the seek, or there and unreadable.
          if (volume->SeekRecord(database, order, at.oid).oid == 0) continue;
          throw VerbFailure{"record " + std::to_string(at.oid) + " of " + volumePath +
                            " cannot be read"};
        }
        for (const auto& property : *properties) {
          std::cout << "  " << Hex(property.id) << " " << Shown(property) << "\n";
        }
      }
    }
  });
}

}  // namespace corv::host
