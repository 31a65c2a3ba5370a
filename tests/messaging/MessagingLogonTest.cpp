// MessagingLogon when the messaging library fails: a failed MAPIInitialize leaves
// nothing to undo, a failed MAPILogonEx leaves the initialisation to undo once, and
// Logoff after a good logon logs the session off before the library is let go.
#include "messaging/MessagingLogon.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/MessagingMocks.h"

namespace corv::test {
namespace {

using testing::_;
using testing::InSequence;
using testing::Return;

TEST(MessagingLogon, AFailedInitialisationLeavesNothingToUndo) {
  MockMessaging messaging;
  EXPECT_CALL(messaging, MAPIInitialize(nullptr)).WillOnce(Return(MAPI_E_CALL_FAILED));
  EXPECT_CALL(messaging, MAPILogonEx(_, _, _, _, _)).Times(0);
  EXPECT_CALL(messaging, MAPIUninitialize()).Times(0);
  MessagingLogon logon(messaging);
  EXPECT_EQ(logon.Logon(), MAPI_E_CALL_FAILED);
  logon.Logoff();
  EXPECT_EQ(logon.Session(), nullptr);
}

TEST(MessagingLogon, AFailedLogonUndoesTheInitialisationOnce) {
  MockMessaging messaging;
  EXPECT_CALL(messaging, MAPIInitialize(nullptr)).WillOnce(Return(S_OK));
  EXPECT_CALL(messaging, MAPILogonEx(0, nullptr, nullptr, 0, _))
      .WillOnce(Return(MAPI_E_LOGON_FAILED));
  EXPECT_CALL(messaging, MAPIUninitialize()).Times(1);
  MessagingLogon logon(messaging);
  EXPECT_EQ(logon.Logon(), MAPI_E_LOGON_FAILED);
  EXPECT_EQ(logon.Session(), nullptr);
  logon.Logoff();
  logon.Logoff();
}

TEST(MessagingLogon, LogoffEndsTheSessionThenTheLibrary) {
  MockMessaging messaging;
  MockSession session;
  InSequence order;
  EXPECT_CALL(messaging, MAPIInitialize(nullptr)).WillOnce(Return(S_OK));
  EXPECT_CALL(messaging, MAPILogonEx(0, nullptr, nullptr, 0, _))
      .WillOnce([&](ULONG_PTR, LPWSTR, LPWSTR, FLAGS, IMAPISession** out) {
        *out = &session;
        return S_OK;
      });
  EXPECT_CALL(session, Logoff(0, 0, 0)).WillOnce(Return(S_OK));
  EXPECT_CALL(session, Release()).WillOnce(Return(0));
  EXPECT_CALL(messaging, MAPIUninitialize()).Times(1);
  {
    MessagingLogon logon(messaging);
    ASSERT_EQ(logon.Logon(), S_OK);
    EXPECT_EQ(logon.Session(), &session);
    // The destructor logs off as Logoff would, and only once.
  }
}

}  // namespace
}  // namespace corv::test
