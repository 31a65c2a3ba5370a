// Wave files: how long one plays, and short tones made for the device's own sounds.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "device/system/Export.h"

namespace corv::device {

// The playing time of a PCM wave file; none for a file that is not one.
CORV_SYSTEM_API std::optional<std::chrono::milliseconds> WaveDuration(
    const std::filesystem::path& file);

// A tone of the given notes (frequencies in Hz, each played for noteMs with a soft
// start and end), as a 16-bit mono PCM wave file at 22050 Hz.
CORV_SYSTEM_API std::vector<std::uint8_t> MakeTone(const std::vector<double>& notes, int noteMs);

}  // namespace corv::device
