// corv_soak: the soak of a running device, `./run.sh soak` and its short form in the
// suite. Prints the table and the verdicts; exits 1 when one fails, 2 on a bad
// command line.
#include <CLI/CLI.hpp>
#include <iostream>

#include "soak/SoakRun.h"

int main(int argc, char** argv) {
  corv::soak::SoakOptions options;
  CLI::App app{
      "SMS from several processes and mails on one running device, with a viewer "
      "ignoring the notifications: none lost, none doubled, no deadlock, the host flat"};
  app.add_option("--sms", options.sms, "SMS in all")->check(CLI::PositiveNumber);
  app.add_option("--mails", options.mails, "mails in all, announced by the SMS");
  app.add_option("--processes", options.processes, "processes sending SMS at once")
      ->check(CLI::Range(1, 64));
  app.add_option("--step", options.step, "SMS for each row of the table and sample of the host")
      ->check(CLI::PositiveNumber);
  // The stall limit is a chrono duration, so this option is bound to no variable: it takes its
  // default from the duration's count and is read back as whole seconds after parsing.
  auto* stall = app.add_option("--stall", "seconds without progress that count as a deadlock")
                    ->check(CLI::PositiveNumber)
                    ->default_val(options.stall.count());
  app.add_option("--rss-slack-mb", options.limits.rssSlackMb,
                 "the host's memory may grow this much from the first row to the last");
  app.add_option("--rss-slack-percent", options.limits.rssSlackPercent,
                 "and this share of its first row's memory");
  // The leading "!" makes the flag store false: giving it turns the judging off, and leaving it
  // out keeps the default from the options.
  app.add_flag("!--memory-unjudged", options.limits.judgeMemory,
               "show the host's memory without judging it (under AddressSanitizer)");
  app.add_option("--file-slack", options.limits.fileSlack, "open files the host may add");
  app.add_option("--thread-slack", options.limits.threadSlack, "threads the host may add");
  CLI11_PARSE(app, argc, argv);
  options.stall = std::chrono::seconds(stall->as<int>());
  // The first and the last row must be different ones, so fewer SMS than two steps are refused
  // before the soak starts: with a step of 50, 99 SMS end here with status 2 and 100 go on.
  if (options.sms < 2 * options.step) {
    std::cerr << "corv_soak: --sms must be at least two steps (" << 2 * options.step
              << "): growth is judged from the first row to the last\n";
    return 2;
  }
  return corv::soak::RunSoak(options, std::cout);
}
