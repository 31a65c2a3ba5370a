// Names the device's system library exports to the device host, the deliverables and
// the tests; everything else in it stays inside the library.
#pragma once

#define CORV_SYSTEM_API __attribute__((visibility("default")))
