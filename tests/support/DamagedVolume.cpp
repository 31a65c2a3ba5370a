/*
 * Builds a notification volume through the real store, then overwrites a chosen range of its bytes
 * on the host. The store must be gone and the kept volumes closed before the file is read, or the
 * damage would hit an incomplete file.
 */
#include "support/DamagedVolume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "device/system/Device.h"
#include "device/system/database/DevicePropertyDatabase.h"
#include "store/NotificationStore.h"

namespace corv::test {

std::string ReadNotificationVolume(const TempDevice& device) {
  std::ifstream in(*device.Root().ToHostPath(kNotificationVolume), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string WriteNotificationVolume(device::Device& bound, const TempDevice& device,
                                    VolumeDamage damage) {
  const Platform& platform = bound.GetPlatform();
  auto file = *device.Root().ToHostPath(kNotificationVolume);
  std::filesystem::remove(file);
  {
    NotificationStore store(platform);
    EXPECT_TRUE(store.MountVolume());
    store.CreateDatabase();
    EXPECT_TRUE(store.OpenDatabase(nullptr));
    store.LockStore();
    for (std::uint8_t index = 1; index <= 40; ++index) {
      // Each text takes 2000 bytes in UTF-16, so 40 records come to about 80,000 bytes, well over
      // the eight pages (32,768 bytes) expected below.
      NotificationRecord record{FILETIME{index, 0x01DB0000}, std::u16string(1000, u'a'), {index}};
      EXPECT_NE(store.AppendRecord(record), 0u);
    }
    store.UnlockStore();
  }
  // The last close folds the write-ahead log into the file.
  bound.PropertyDatabases().CloseKeptVolumes();
  std::string bytes = ReadNotificationVolume(device);
  constexpr std::size_t kPage = 4096;
  EXPECT_GT(bytes.size(), 8 * kPage);
  switch (damage) {
    case VolumeDamage::None:
      return bytes;
    case VolumeDamage::PagesAfterTheFirst:
      std::fill(bytes.begin() + kPage, bytes.end(), '\xA5');
      break;
    case VolumeDamage::SchemaAfterTheHeader:
      // Bytes 100 to 4095 are overwritten; the header before them and the pages after them stay as
      // written.
      std::fill(bytes.begin() + 100, bytes.begin() + kPage, '\xA5');
      break;
    case VolumeDamage::Header:
      std::fill(bytes.begin(), bytes.begin() + 100, '\xA5');
      break;
  }
  // The length never changes, only the content.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  return bytes;
}

}  // namespace corv::test
