/*
 * Turns a window's text dump into a DumpView by matching each line against the patterns for title,
 * control, menu and soft keys. A line that fits none of them is skipped, so a missing part keeps
 * its default value.
 */
#include "support/DumpView.h"

#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

namespace corv::test {
namespace {

// The one capture group includes the quotes and steps over escaped characters, so what it catches
// can go to the JSON parser in Unquote as it is.
const char* kQuoted = R"re(("(?:[^"\\]|\\.)*"))re";

std::string Unquote(const std::string& quoted) {
  return nlohmann::json::parse(quoted).get<std::string>();
}

}  // namespace

std::string DumpView::Text(int id) const {
  auto control = controls.find(id);
  return control == controls.end() ? std::string() : control->second.text;
}

DumpView ParseDump(const std::string& dump) {
  static const std::regex window(std::string("^window ") + kQuoted + " class=");
  // A line such as 12 EDIT "Hi" 4,20 100x16 focused gives identifier 12, class EDIT, text Hi,
  // place 4,20, size 100 by 16 and the flag focused.
  static const std::regex control(std::string(R"re(^(\d+) (\S+) )re") + kQuoted +
                                  R"re( (-?\d+),(-?\d+) (\d+)x(\d+)(.*)$)re");
  static const std::regex keys(std::string("^softkeys ") + kQuoted + " " + kQuoted + "$");
  static const std::regex menu(R"re(^menu (.*) selected=(\d+)$)re");
  static const std::regex item(kQuoted);
  DumpView view;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, window)) {
      view.title = Unquote(match[1]);
    } else if (std::regex_search(line, match, control)) {
      DumpedControl& shown = view.controls[std::stoi(match[1])];
      shown.className = match[2];
      shown.text = Unquote(match[3]);
      shown.x = std::stoi(match[4]);
      shown.y = std::stoi(match[5]);
      shown.width = std::stoi(match[6]);
      shown.height = std::stoi(match[7]);
      std::istringstream flags(match[8]);
      for (std::string flag; flags >> flag;) shown.flags.insert(flag);
    } else if (std::regex_search(line, match, menu)) {
      DumpedMenu& open = view.menus.emplace_back();
      // The iterator below points into this string, so it needs a named copy that outlives the
      // loop.
      const std::string items = match[1];
      for (std::sregex_iterator at(items.begin(), items.end(), item), end; at != end; ++at) {
        open.items.push_back(Unquote((*at)[1]));
      }
      open.selected = std::stoi(match[2]);
    } else if (std::regex_search(line, match, keys)) {
      view.leftSoftKey = Unquote(match[1]);
      view.rightSoftKey = Unquote(match[2]);
    }
  }
  return view;
}

}  // namespace corv::test
