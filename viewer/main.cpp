// CorvN: the notification viewer, started by the service after it recorded a
// notification.
#include "base/ThisModule.h"
#include "device/system/Binding.h"
#include "viewer/Viewer.h"

int main() { return corv::viewer::RunViewer(corv::binding::ThisPlatform(), corv::ThisModule()); }
