/*
 * Joins a file name to a module's folder: \A\B.dll with C.xml gives \A\C.xml, and a bare B.dll
 * gives \C.xml.
 */
#include "base/CompanionPath.h"

namespace corv {

std::u16string CompanionPath(std::u16string_view modulePath, std::u16string_view fileName) {
  std::size_t slash = modulePath.rfind(u'\\');
  std::u16string path = slash == std::u16string_view::npos
                            ? std::u16string(u"\\")
                            : std::u16string(modulePath.substr(0, slash + 1));
  path += fileName;
  return path;
}

}  // namespace corv
