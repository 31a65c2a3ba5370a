// Text from outside (an SMS's sender, a mail's subject, a journal field) as it may be
// printed to a terminal: control characters are written as the journal writes them
// (\n, \t, \u001b ...), so that no escape or bell sequence reaches the terminal and a
// tab never splits a line of tab-separated fields.
#pragma once

#include <string>
#include <string_view>

namespace corv::host {

// The UTF-8 text with C0 controls, DEL and C1 controls escaped; the rest unchanged.
std::string Printable(std::string_view utf8);

// A journal time ("2026-12-22T23:30:05.120") as people read it, with a space for the
// T and control characters escaped.
std::string ShownTime(std::string_view isoTime);

}  // namespace corv::host
