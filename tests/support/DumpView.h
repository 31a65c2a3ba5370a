// DumpView: a window's text dump (WindowDump.h) read back into its parts, so that a
// test asks for a control's text, place or state by its identifier.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace corv::test {

struct DumpedControl {
  std::string className;
  std::string text;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // bold, fixed, hidden, disabled, focused, checked.
  std::set<std::string> flags;

  bool Has(const std::string& flag) const { return flags.count(flag) != 0; }
};

// An open pop-up menu: its items' labels and the highlighted one, from 1.
struct DumpedMenu {
  std::vector<std::string> items;
  int selected = 0;
};

struct DumpView {
  std::string title;
  std::map<int, DumpedControl> controls;
  // The open pop-up menus, outermost first.
  std::vector<DumpedMenu> menus;
  std::string leftSoftKey;
  std::string rightSoftKey;

  // The control's text; empty for a control that is not there.
  std::string Text(int id) const;
};

DumpView ParseDump(const std::string& dump);

}  // namespace corv::test
