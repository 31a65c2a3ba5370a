// Owners for what the property database hands out: a mounted volume, unmounted with
// CeUnmountDBVol, and a record buffer of CeReadRecordPropsEx, freed with
// FreeRecordBuffer. Both release through the contract that gave them.
#pragma once

#include "base/UniqueResource.h"
#include "platform/PropertyDatabase.h"

namespace corv {

// A volume identifier of all ones is the invalid one, left by a failed mount; all
// zeros is the one held before any mount and after an unmount. Neither is unmounted.
struct MountedVolumeTraits {
  using Handle = CEGUID;
  PropertyDatabase* databases = nullptr;
  static CEGUID Invalid() { return CEGUID{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}; }
  static bool IsValid(const CEGUID& volume) {
    return !IsAll(volume, 0) && !IsAll(volume, 0xFFFFFFFF);
  }
  void Close(CEGUID volume) const { databases->CeUnmountDBVol(&volume); }

 private:
  static bool IsAll(const CEGUID& volume, DWORD word) {
    return volume.Data1 == word && volume.Data2 == word && volume.Data3 == word &&
           volume.Data4 == word;
  }
};
using MountedVolume = UniqueResource<MountedVolumeTraits>;

struct RecordBufferTraits {
  using Handle = BYTE*;
  PropertyDatabase* databases = nullptr;
  static BYTE* Invalid() { return nullptr; }
  static bool IsValid(BYTE* buffer) { return buffer != nullptr; }
  void Close(BYTE* buffer) const { databases->FreeRecordBuffer(buffer); }
};
using RecordBuffer = UniqueResource<RecordBufferTraits>;

}  // namespace corv
