/*
 * Builds the one-line message for a command line that failed to parse. UsageMessage finds the
 * deepest verb that was parsed, then picks between an unknown verb, a missing verb and the
 * parser's own text; each form ends by pointing to that verb's help.
 */
#include "device/host/UsageErrors.h"

namespace corv::host {
namespace {

// The verb the command line reached, through the verbs it named.
const CLI::App* DeepestVerb(const CLI::App& app) {
  const CLI::App* at = &app;
  while (true) {
    std::vector<CLI::App*> parsed = at->get_subcommands();
    if (parsed.empty()) return at;
    at = parsed.front();
  }
}

// Verbs whose group is empty are left out of the list.
std::string VerbsOf(const CLI::App& app) {
  std::string names;
  for (const CLI::App* verb :
       app.get_subcommands([](const CLI::App* each) { return !each->get_group().empty(); })) {
    names += (names.empty() ? "" : ", ") + verb->get_name();
  }
  return names;
}

// "corvdevice" or "corvdevice mail".
std::string CommandOf(const CLI::App* verb) {
  // Walks from the verb up to the application and puts each name in front: "mail" first, then
  // "corvdevice mail". The topmost application has no parent and gets the fixed name.
  std::string command;
  for (; verb != nullptr; verb = verb->get_parent()) {
    std::string name = verb->get_parent() == nullptr ? "corvdevice" : verb->get_name();
    command = command.empty() ? name : name + " " + command;
  }
  return command;
}

}  // namespace

std::string UsageMessage(const CLI::App& app, const CLI::ParseError& error) {
  const CLI::App* verb = DeepestVerb(app);
  std::string help = "see `" + CommandOf(verb) + " --help`";
  // Called with a filter, even an empty one, get_subcommands gives the declared verbs, not the
  // parsed ones that DeepestVerb follows. A verb with none below it cannot have an unknown verb.
  if (verb->get_subcommands({}).empty()) return std::string(error.what()) + "; " + help;
  std::vector<std::string> left = app.remaining(true);
  bool top = verb == &app;
  for (const std::string& word : left) {
    // Options are skipped, so the first plain word left over is the one reported.
    if (word.empty() || word.front() == '-') continue;
    std::string unknown = "no verb \"" + word + "\"";
    return (top ? "there is " + unknown + "; the verbs are "
                : "`" + CommandOf(verb) + "` has " + unknown + "; its verbs are ") +
           VerbsOf(*verb) + "; " + help;
  }
  if (std::string(error.what()).find("subcommand") != std::string::npos) {
    return "name a verb" + (top ? "" : " of `" + CommandOf(verb) + "`") + ": " + VerbsOf(*verb) +
           "; " + help;
  }
  return std::string(error.what()) + "; " + help;
}

}  // namespace corv::host
