// The one line that a command line corvdevice cannot take gets: a verb that does
// not exist names itself and the verbs there are.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace corv::host {

// What is wrong with the command line that app failed to parse, and what to do.
std::string UsageMessage(const CLI::App& app, const CLI::ParseError& error);

}  // namespace corv::host
