// The store table's walk and the store names: every row that names its store by a
// text is visited in order, with its identifier when that is a binary; rows without
// their columns, without values or with a name of another type are passed over; a
// table that cannot be had or set up is a failure that visits nothing; every row set
// is freed.
#include "messaging/MessageStores.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/MessagingMocks.h"

namespace corv::test {
namespace {

using testing::_;
using testing::NiceMock;
using testing::Return;

struct Visited {
  std::u16string name;
  bool hasId;
};

class MessageStoresTest : public testing::Test {
 protected:
  void SetUp() override {
    ON_CALL(session, GetMsgStoresTable(MAPI_UNICODE, _))
        .WillByDefault([this](ULONG, IMAPITable** out) {
          *out = &table;
          return S_OK;
        });
    ON_CALL(table, SetColumns(_, _)).WillByDefault([](LPSPropTagArray columns, ULONG) {
      EXPECT_EQ(columns->cValues, 2u);
      EXPECT_EQ(columns->aulPropTag[0], PR_ENTRYID);
      EXPECT_EQ(columns->aulPropTag[1], PR_DISPLAY_NAME_W);
      return S_OK;
    });
  }

  // The table gives these rows one at a time, then none.
  void ServeRows(std::vector<SRow> rows) {
    served = std::move(rows);
    sets.assign(served.size() + 1, SRowSet{});
    EXPECT_CALL(table, QueryRows(1, 0, _))
        .Times(static_cast<int>(sets.size()))
        .WillRepeatedly([this](LONG, ULONG, LPSRowSet* out) {
          SRowSet& set = sets[next];
          set.cRows = next < served.size() ? 1 : 0;
          if (next < served.size()) set.aRow[0] = served[next];
          ++next;
          *out = &set;
          return S_OK;
        });
    EXPECT_CALL(messaging, FreeProws(_)).Times(static_cast<int>(sets.size()));
  }

  std::vector<Visited> Walk(HRESULT expected = S_OK) {
    std::vector<Visited> visited;
    EXPECT_EQ(ForEachMessageStore(
                  messaging, session,
                  [&](const MessageStoreRow& row) {
                    visited.push_back({std::u16string(row.displayName), row.entryId != nullptr});
                  }),
              expected);
    return visited;
  }

  NiceMock<MockMessaging> messaging;
  NiceMock<MockSession> session;
  NiceMock<MockTable> table;
  std::vector<SRow> served;
  std::vector<SRowSet> sets;
  std::size_t next = 0;
};

SPropValue Binary(SBinary& id) {
  SPropValue value;
  value.ulPropTag = PR_ENTRYID;
  value.Value.bin = id;
  return value;
}

SPropValue Text(ULONG tag, const char16_t* text) {
  SPropValue value;
  value.ulPropTag = tag;
  value.Value.lpszW = const_cast<LPWSTR>(text);
  return value;
}

TEST_F(MessageStoresTest, VisitsEveryRowNamedByATextInOrderAndFreesEveryRowSet) {
  BYTE bytes[] = {1, 2, 3};
  SBinary id{3, bytes};
  SPropValue work[] = {Binary(id), Text(PR_DISPLAY_NAME_W, u"Work")};
  SPropValue noId[] = {Text(PROP_TAG(PT_ERROR, PROP_ID(PR_ENTRYID)), nullptr),
                       Text(PR_DISPLAY_NAME_W, u"Home")};
  SPropValue nameNoText[] = {Binary(id),
                             Text(PROP_TAG(PT_ERROR, PROP_ID(PR_DISPLAY_NAME_W)), u"x")};
  SPropValue nameNull[] = {Binary(id), Text(PR_DISPLAY_NAME_W, nullptr)};
  SPropValue oneColumn[] = {Binary(id)};
  ServeRows({SRow{0, 2, work}, SRow{0, 2, noId}, SRow{0, 2, nameNoText}, SRow{0, 2, nameNull},
             SRow{0, 1, oneColumn}, SRow{0, 2, nullptr}, SRow{0, 2, work}});

  std::vector<Visited> visited = Walk();
  ASSERT_EQ(visited.size(), 3u);
  EXPECT_EQ(visited[0].name, u"Work");
  EXPECT_TRUE(visited[0].hasId);
  EXPECT_EQ(visited[1].name, u"Home");
  EXPECT_FALSE(visited[1].hasId);
  EXPECT_EQ(visited[2].name, u"Work");
}

TEST_F(MessageStoresTest, ATableThatCannotBeHadOrSetUpIsAFailureThatVisitsNothing) {
  EXPECT_CALL(session, GetMsgStoresTable(MAPI_UNICODE, _))
      .WillOnce(Return(MAPI_E_CALL_FAILED))
      .RetiresOnSaturation();
  EXPECT_TRUE(Walk(MAPI_E_CALL_FAILED).empty());

  EXPECT_CALL(session, GetMsgStoresTable(MAPI_UNICODE, _))
      .WillOnce(Return(S_OK))
      .RetiresOnSaturation();
  EXPECT_TRUE(Walk(E_FAIL).empty()) << "a success without a table";

  EXPECT_CALL(session, GetMsgStoresTable(MAPI_UNICODE, _))
      .WillOnce([this](ULONG, IMAPITable** out) {
        *out = &table;
        return S_OK;
      });
  EXPECT_CALL(table, SetColumns(_, _)).WillOnce(Return(MAPI_E_NO_SUPPORT));
  EXPECT_CALL(table, QueryRows(_, _, _)).Times(0);
  EXPECT_TRUE(Walk(MAPI_E_NO_SUPPORT).empty());
}

TEST(MessageStoreNames, TheTextStoresInAnyCaseAndTheActiveSyncAccountByTheLocale) {
  for (const char16_t* name : {u"SMS", u"sms", u"MMS", u"mMs"}) {
    EXPECT_TRUE(IsTextMessageStore(name));
  }
  for (const char16_t* name : {u"SMS2", u"", u"Work"}) EXPECT_FALSE(IsTextMessageStore(name));
  EXPECT_FALSE(IsActiveSyncAccount(nullptr, u"ActiveSync")) << "without a locale";
}

}  // namespace
}  // namespace corv::test
