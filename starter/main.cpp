// CVSvcStart: a program without a window, started by the device's scheduler at the
// end of the sleep window, or plainly.
#include "device/system/Binding.h"
#include "starter/Starter.h"

int main(int argc, char** argv) {
  return corv::RunStarter(corv::binding::ThisPlatform(),
                          corv::binding::ThisCommandLine(argc, argv));
}
