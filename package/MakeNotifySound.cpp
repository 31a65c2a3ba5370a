// Writes Notify.wav, Corvane's own new-mail sound: a short rising chime.
#include <fstream>
#include <iostream>

#include "device/system/shell/WaveFile.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: MakeNotifySound FILE\n";
    return 2;
  }
  std::vector<std::uint8_t> bytes = corv::device::MakeTone({784, 988, 1175, 1568}, 110);
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out.flush() ? 0 : 1;
}
