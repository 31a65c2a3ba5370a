// ReadProperties when the object answers oddly: a failed call, a success without a
// buffer and a success with fewer values than asked all give no values, and a buffer
// the call handed out is freed once whatever the outcome.
#include "messaging/PropertyReads.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/MessagingMocks.h"

namespace corv::test {
namespace {

using testing::_;
using testing::NiceMock;

struct ReadCase {
  const char* what;
  HRESULT result;
  bool hasBuffer;
  ULONG valuesGiven;
  bool readable;
};

TEST(ReadProperties, GivesValuesOnlyWhenEveryTagHasOneAndFreesWhatItWasGiven) {
  const ReadCase cases[] = {
      {"a failed call", MAPI_E_CALL_FAILED, false, 0, false},
      {"a failed call that left a buffer", MAPI_E_CALL_FAILED, true, 2, false},
      {"success without a buffer", S_OK, false, 2, false},
      {"fewer values than tags", S_OK, true, 1, false},
      {"every value, one missing", MAPI_W_ERRORS_RETURNED, true, 2, true},
      {"every value", S_OK, true, 2, true},
  };
  for (const ReadCase& each : cases) {
    SCOPED_TRACE(each.what);
    NiceMock<MockMessaging> messaging;
    NiceMock<MockProp> message;
    SPropValue given[2];
    given[0].ulPropTag = PR_SUBJECT_W;
    given[1].ulPropTag = PROP_TAG(PT_ERROR, PROP_ID(PR_SENDER_EMAIL_ADDRESS_W));
    ULONG askedCount = 0;
    EXPECT_CALL(message, GetProps(_, MAPI_UNICODE, _, _))
        .WillOnce([&](LPSPropTagArray tags, ULONG, ULONG* count, LPSPropValue* values) {
          askedCount = tags->cValues;
          EXPECT_EQ(tags->aulPropTag[0], PR_SUBJECT_W);
          EXPECT_EQ(tags->aulPropTag[1], PR_SENDER_EMAIL_ADDRESS_W);
          *count = each.valuesGiven;
          *values = each.hasBuffer ? given : nullptr;
          return each.result;
        });
    EXPECT_CALL(messaging, MAPIFreeBuffer(given)).Times(each.hasBuffer ? 1 : 0);
    {
      auto values = ReadProperties(messaging, message, {PR_SUBJECT_W, PR_SENDER_EMAIL_ADDRESS_W});
      EXPECT_EQ(askedCount, 2u);
      EXPECT_EQ(static_cast<bool>(values), each.readable);
      if (values) {
        EXPECT_EQ(values.Get(), given);
      }
    }
    testing::Mock::VerifyAndClearExpectations(&messaging);
  }
}

}  // namespace
}  // namespace corv::test
