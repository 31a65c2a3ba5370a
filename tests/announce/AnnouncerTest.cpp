/*
 * Drives the announcer and its stored state through bursts, limits and restarts without waiting,
 * since the times are passed in as arguments. Arrive records mail in the state and hands on what
 * was new; SendDue asks for the due SMS and reports it sent. A restart is played by reopening the
 * state from the same file. Unless a test changes them, the debounce is 30 seconds and the limit
 * two SMS an hour.
 */
#include "announce/Announcer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace corv::announce {
namespace {

using namespace std::chrono_literals;

class AnnouncerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config.debounce = 30s;
    config.maxPerHour = 2;
    config.text = "{account}: {count} from {from}";
    OpenState();
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  void OpenState() {
    // The old state is destroyed before its file is opened again. The restart test ends the scope
    // of its first Announcer, which was built on that state, before it comes here.
    state.reset();
    auto opened = AnnounceState::Open((folder / "state.sqlite").string());
    ASSERT_TRUE(opened) << opened.ErrorMessage();
    state = std::move(*opened);
  }

  // The UIDs as new mail of the account, seen at the time.
  void Arrive(Announcer& announcer, const std::string& account, std::vector<std::uint32_t> uids,
              WallClock::time_point at, const std::string& from = "Ann") {
    std::vector<ArrivedMail> mails;
    for (std::uint32_t uid : uids) mails.push_back({uid, from});
    // Record gives back the mails not yet known for this account under numbering 7, so a repeated
    // UID drops out here and never reaches the announcer.
    auto fresh = state->Record(account, 7, mails, at);
    ASSERT_TRUE(fresh) << fresh.ErrorMessage();
    announcer.Add(std::move(*fresh));
  }

  // The SMS due at the time, sent at once.
  std::optional<std::string> SendDue(Announcer& announcer, WallClock::time_point at) {
    auto due = announcer.Due(at);
    EXPECT_TRUE(due) << due.ErrorMessage();
    if (!due || !*due) return std::nullopt;
    // Reported with the time it was asked for, so the hour of the limit runs from there.
    EXPECT_TRUE(announcer.Sent(**due, at));
    return (*due)->text;
  }

  // Made during construction, before SetUp opens the state in it. The random seed and the test's
  // name keep the folders of different tests apart.
  std::filesystem::path folder = [] {
    auto made =
        std::filesystem::temp_directory_path() /
        ("corvane-announcer-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(made);
    return made;
  }();
  AnnounceConfig config;
  std::unique_ptr<AnnounceState> state;
  const WallClock::time_point start = WallClock::time_point(std::chrono::hours(500000));
};

TEST_F(AnnouncerTest, ABurstGivesOneSmsTheDebounceAfterItsFirstMail) {
  Announcer announcer(config, *state);
  Arrive(announcer, "Work", {1}, start);
  Arrive(announcer, "Work", {2, 3}, start + 10s, "Bob");
  Arrive(announcer, "Work", {3}, start + 12s);  // seen again after a reconnection
  EXPECT_EQ(SendDue(announcer, start + 29s), std::nullopt);
  // The 30 seconds run from UID 1, not from the mail at 10 s. UIDs 1, 2 and 3 make three, as the
  // second 3 was dropped, and the latest sender comes first.
  EXPECT_EQ(SendDue(announcer, start + 30s), "Work: 3 from Bob, Ann");
  EXPECT_EQ(SendDue(announcer, start + 90s), std::nullopt);
  EXPECT_EQ(announcer.PendingCount(), 0u);
}

TEST_F(AnnouncerTest, EachAccountHasItsOwnBurst) {
  Announcer announcer(config, *state);
  Arrive(announcer, "Work", {1}, start);
  // UID 1 again, but in another account, so it is new mail with its own 30 seconds, due at 50 s.
  Arrive(announcer, "Home", {1}, start + 20s);
  EXPECT_EQ(SendDue(announcer, start + 30s), "Work: 1 from Ann");
  EXPECT_EQ(SendDue(announcer, start + 49s), std::nullopt);
  EXPECT_EQ(SendDue(announcer, start + 50s), "Home: 1 from Ann");
}

// Past the limit, mail waits; when the hour turns one summary SMS tells all of it.
TEST_F(AnnouncerTest, TheCostLimitHoldsAndASummaryFollowsWhenTheHourTurns) {
  Announcer announcer(config, *state);
  Arrive(announcer, "Work", {1}, start);
  EXPECT_TRUE(SendDue(announcer, start + 30s));
  Arrive(announcer, "Work", {2}, start + 60s);
  EXPECT_TRUE(SendDue(announcer, start + 90s));
  Arrive(announcer, "Work", {3}, start + 120s);
  Arrive(announcer, "Home", {1, 2}, start + 130s, "Bob");
  Arrive(announcer, "Work", {4}, start + 1800s, "Carl");
  EXPECT_EQ(SendDue(announcer, start + 200s), std::nullopt);
  EXPECT_TRUE(announcer.Held());
  EXPECT_EQ(SendDue(announcer, start + 30s + 1h - 1s), std::nullopt);
  // The SMS of 30 s is now over an hour old, which leaves one of the two in the hour and room for
  // another. The four waiting mails are Work 3 and 4 and Home 1 and 2.
  EXPECT_EQ(SendDue(announcer, start + 30s + 1h + 1s), "Home, Work: 4 from Carl, Bob, Ann");
  EXPECT_FALSE(announcer.Held());
  EXPECT_EQ(announcer.PendingCount(), 0u);
  auto sent = state->SentSince(start);
  ASSERT_TRUE(sent);
  EXPECT_EQ(*sent, 3u);
}

// What was seen and not announced, and the SMS already sent this hour, outlive a restart.
TEST_F(AnnouncerTest, ARestartKeepsThePendingMailAndTheLimit) {
  {
    Announcer announcer(config, *state);
    Arrive(announcer, "Work", {1}, start);
    EXPECT_TRUE(SendDue(announcer, start + 30s));
    Arrive(announcer, "Work", {2}, start + 40s);
    EXPECT_TRUE(SendDue(announcer, start + 70s));
    Arrive(announcer, "Work", {3, 4}, start + 80s);
  }
  OpenState();
  Announcer announcer(config, *state);
  auto pending = state->Pending();
  ASSERT_TRUE(pending);
  ASSERT_EQ(pending->size(), 2u);
  EXPECT_EQ((*pending)[0].uid, 3u);
  announcer.Add(std::move(*pending));
  Arrive(announcer, "Work", {3, 4}, start + 90s);  // the server shows them again
  EXPECT_EQ(SendDue(announcer, start + 200s), std::nullopt);
  // The SMS of 30 s has left the hour while that of 70 s still counts, so one may go. It tells of
  // two mails, not four, because the second showing of 3 and 4 was not new.
  EXPECT_EQ(SendDue(announcer, start + 1h + 31s), "Work: 2 from Ann");
}

TEST_F(AnnouncerTest, AMailboxStartsAtItsNextUidAndAgainWhenItsUidsAreMadeAnew) {
  auto first = state->FirstUnseenUid("Work", {7, 40});
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, 40u);
  ASSERT_TRUE(state->Record("Work", 7, {{40, "Ann"}, {41, "Ann"}}, start));
  first = state->FirstUnseenUid("Work", {7, 45});
  // 42 follows the highest recorded UID, not the offered 45, so mail 42 to 44 that came in the
  // meantime is not skipped.
  EXPECT_EQ(*first, 42u);
  first = state->FirstUnseenUid("Work", {8, 3});
  EXPECT_EQ(*first, 3u);
  auto again = state->Record("Work", 8, {{40, "Ann"}}, start);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->size(), 1u) << "a UID of the new numbering is another message";
}

TEST_F(AnnouncerTest, NoLimitSendsEveryBurst) {
  // Zero turns the limit off: five SMS go out a minute apart, where the fixture's limit of two
  // would hold back the third.
  config.maxPerHour = 0;
  Announcer announcer(config, *state);
  for (std::uint32_t uid = 1; uid <= 5; ++uid) {
    Arrive(announcer, "Work", {uid}, start + uid * 60s);
    EXPECT_TRUE(SendDue(announcer, start + uid * 60s + 30s)) << uid;
  }
}

}  // namespace
}  // namespace corv::announce
