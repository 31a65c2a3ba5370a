/*
 * Closes host descriptors here, which keeps unistd.h out of the header.
 */
#include "base/UniqueResource.h"

#include <unistd.h>

namespace corv {

void FdTraits::Close(int fd) const { ::close(fd); }

}  // namespace corv
