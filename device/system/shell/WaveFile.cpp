/*
 * Reads a wave file's playing time from its RIFF chunks, without reading the samples, and builds
 * sine tones as complete wave files in memory. The reader walks the chunks in order and needs the
 * format chunk before the data chunk, because the time is the data size divided by the byte rate.
 */
#include "device/system/shell/WaveFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>

namespace corv::device {
namespace {

// Little-endian; the top byte is widened to unsigned first, as shifting 0x80 or more by 24 would
// not fit an int.
std::uint32_t Read32(const unsigned char* at) {
  return at[0] | (at[1] << 8) | (at[2] << 16) | (std::uint32_t{at[3]} << 24);
}

void Put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Byte by byte: GCC 12 takes a range insert here for an overflow, wrongly.
void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

std::optional<std::chrono::milliseconds> WaveDuration(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char header[12];
  if (!in.read(reinterpret_cast<char*>(header), sizeof header) ||
      std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) {
    return std::nullopt;
  }
  std::uint32_t byteRate = 0;
  unsigned char chunk[8];
  while (in.read(reinterpret_cast<char*>(chunk), sizeof chunk)) {
    std::uint32_t size = Read32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      unsigned char format[16];
      if (size < sizeof format || !in.read(reinterpret_cast<char*>(format), sizeof format))
        return std::nullopt;
      byteRate = Read32(format + 8);
      // Skips what a longer format chunk holds past 16 bytes, plus the pad byte that follows an
      // odd size: 18 skips 2.
      in.seekg(size - sizeof format + (size & 1), std::ios::cur);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (byteRate == 0) return std::nullopt;
      // 64-bit, since size * 1000 passes 32 bits from about 4.3 MB on; 22050 bytes at 44100 per
      // second give 500 ms.
      return std::chrono::milliseconds(std::uint64_t{size} * 1000 / byteRate);
    } else {
      in.seekg(size + (size & 1), std::ios::cur);
    }
  }
  return std::nullopt;
}

std::vector<std::uint8_t> MakeTone(const std::vector<double>& notes, int noteMs) {
  constexpr std::uint32_t kRate = 22050;
  const std::uint32_t perNote = kRate * static_cast<std::uint32_t>(noteMs) / 1000;
  std::vector<std::int16_t> samples;
  for (double frequency : notes) {
    for (std::uint32_t i = 0; i < perNote; ++i) {
      double t = static_cast<double>(i) / kRate;
      // Rises over the first 10 ms and falls over the last 30 ms, so notes join without a click.
      double fade = std::min({1.0, i / (0.01 * kRate), (perNote - i) / (0.03 * kRate)});
      double value = std::sin(2 * std::numbers::pi * frequency * t) * 0.6 * fade;
      samples.push_back(static_cast<std::int16_t>(value * 32767));
    }
  }
  std::vector<std::uint8_t> out;
  std::uint32_t dataSize = static_cast<std::uint32_t>(samples.size() * 2);
  PutTag(out, "RIFF");
  // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
  // data header make 36.
  Put(out, 36 + dataSize, 4);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put(out, 16, 4);
  Put(out, 1, 2);  // PCM
  Put(out, 1, 2);  // mono
  Put(out, kRate, 4);
  Put(out, kRate * 2, 4);  // bytes per second
  Put(out, 2, 2);          // block alignment
  Put(out, 16, 2);         // bits per sample
  PutTag(out, "data");
  Put(out, dataSize, 4);
  for (std::int16_t sample : samples) Put(out, static_cast<std::uint16_t>(sample), 2);
  return out;
}

}  // namespace corv::device
