// Runs every benchmark, each side by side with its yardstick in one run, and prints
// the table of ratios (medians) with the goal each is held to.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "bench/BenchDevice.h"

namespace {

// Keeps the median of every benchmark, in seconds, as it reports.
class MedianReporter final : public benchmark::ConsoleReporter {
 public:
  // Stores the medians before the base class prints the runs; PrintTable reads them once the
  // benchmarks have run. A later run with the same key overwrites the earlier value.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // A repeated benchmark reports its median as an aggregate run. One with a single repetition,
      // such as BM_MailBurst, has no aggregates, so its plain iteration run stands for the median.
      if (run.aggregate_name == "median" ||
          (run.run_type == Run::RT_Iteration && run.repetitions <= 1)) {
        const auto& name = run.run_name;
        // The key joins only the function name and arguments, as in BM_NewMailAlert/100, so
        // suffixes such as the repetition count don't keep it from matching PrintTable's rows. The
        // adjusted time is per iteration in the run's unit, and the multiplier is units per
        // second, so 250 us / 1e6 stores 0.00025 s.
        medians[name.function_name + (name.args.empty() ? "" : "/" + name.args)] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::optional<double> Median(const std::string& name) const {
    auto found = medians.find(name);
    if (found == medians.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::map<std::string, double> medians;
};

// numerator and denominator are keys of MedianReporter's map. An empty denominator leaves the
// numerator to be judged in seconds, and a goal of 0 makes the row informative only.
struct Row {
  std::string what;
  std::string numerator;
  std::string denominator;
  // The ratio must stay at or under this (or, with atLeast, at or over).
  double goal;
  bool atLeast = false;
};

// Picks the unit by size: 0.0025 gives "2.50 ms".
std::string Seconds(double seconds) {
  char text[32];
  if (seconds >= 1) {
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  } else if (seconds >= 1e-3) {
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
  }
  return text;
}

// Returns false when a row with a goal misses it or lacks a median, as after a filtered run; main
// turns that into the exit code.
bool PrintTable(const MedianReporter& medians) {
  // clang-format off
  const Row rows[] = {
      {"alert at 10000 pending / at 1", "BM_NewMailAlert/10000", "BM_NewMailAlert/1", 3},
      {"alert at 1000 pending / at 1", "BM_NewMailAlert/1000", "BM_NewMailAlert/1", 0},
      {"alert at 100 pending / at 1", "BM_NewMailAlert/100", "BM_NewMailAlert/1", 0},
      {"delete-all of 1000 / one delete", "BM_DeleteAll", "BM_DeleteOne", 20},
      {"ProcessMessage to sync, 1 account / floor", "BM_ProcessMessageUntilSync/1", "BM_ParseFloor/1", 0},
      {"ProcessMessage to sync, 10 accounts / floor", "BM_ProcessMessageUntilSync/10", "BM_ParseFloor/10", 5},
      {"ProcessMessage to sync, 100 accounts / floor", "BM_ProcessMessageUntilSync/100", "BM_ParseFloor/100", 0},
      {"ProcessMessage, 1 account / floor", "BM_ProcessMessage/1", "BM_ParseFloor/1", 0},
      {"ProcessMessage, 10 accounts / floor", "BM_ProcessMessage/10", "BM_ParseFloor/10", 10},
      {"ProcessMessage, 100 accounts / floor", "BM_ProcessMessage/100", "BM_ParseFloor/100", 0},
      {"spawn per SMS / ProcessMessage, 10 accounts", "BM_SpawnPerSms", "BM_ProcessMessage/10", 10, true},
      {"store change to OnNotify / commit + wake-up", "BM_StoreChangeToOnNotify", "BM_CommitAndWakeUp", 3},
      {"burst of 1000: last alert after last download", "BM_MailBurst", "", 2},
  };
  // clang-format on
  bool met = true;
  std::printf("\n%-48s %12s %12s %9s %8s  %s\n", "measure", "numerator", "denominator", "ratio",
              "goal", "");
  for (const Row& row : rows) {
    auto numerator = medians.Median(row.numerator);
    auto denominator =
        row.denominator.empty() ? std::optional<double>(1.0) : medians.Median(row.denominator);
    if (!numerator || !denominator) {
      std::printf("%-48s %12s\n", row.what.c_str(), "not run");
      if (row.goal > 0) met = false;
      continue;
    }
    double ratio = *numerator / *denominator;
    std::string goal = "-";
    std::string verdict;
    if (row.goal > 0) {
      char text[16];
      std::snprintf(text, sizeof text, "%s%g", row.atLeast ? ">=" : "<=", row.goal);
      goal = text;
      bool ok = row.atLeast ? ratio >= row.goal : ratio <= row.goal;
      verdict = ok ? "met" : "NOT MET";
      met = met && ok;
    }
    std::printf("%-48s %12s %12s %9.2f %8s  %s\n", row.what.c_str(), Seconds(*numerator).c_str(),
                row.denominator.empty() ? "" : Seconds(*denominator).c_str(), ratio, goal.c_str(),
                verdict.c_str());
  }
  // What the first row's ratio is made of: the alert's own cost, and each pending
  // record's share of the scan on top of it.
  auto one = medians.Median("BM_NewMailAlert/1");
  auto many = medians.Median("BM_NewMailAlert/10000");
  // The two runs differ by 9999 records, so the difference over 9999, times 1e9, is nanoseconds
  // per record: 100 us and 300 us give about 20 ns.
  if (one && many) {
    std::printf("\nthe alert costs %s at 1 pending record, and %.0f ns more for each further one\n",
                Seconds(*one).c_str(), (*many - *one) / 9999 * 1e9);
  }
  return met;
}

}  // namespace

// Exits with 0 when every goal is met, 1 when one is not, and 2 on an unrecognized argument.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // StoreWith keeps its last device in a namespace-scope pointer; releasing it here destroys it
  // while main still runs, not during static destruction.
  corv::bench::ReleaseKeptDevices();
  benchmark::Shutdown();
  return PrintTable(reporter) ? 0 : 1;
}
