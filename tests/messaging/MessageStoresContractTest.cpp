// The messaging contract on a device's message stores: the store table walk as the
// service and the configuration program do it, property reads with present and
// missing values, opening entries and comparing their identifiers, and making,
// changing and moving messages through folders.
#include <gtest/gtest.h>

#include "base/FileTimeTicks.h"
#include "support/MessagingFixture.h"
#include "text/Utf.h"

namespace corv::test {
namespace {

using device::FolderRole;

class MessageStoresContract : public MessagingFixture {
 protected:
  // The values of tags on an object, in one buffer.
  struct Read {
    HRESULT result;
    ULONG count;
    MapiBuffer<SPropValue> values;
  };
  Read GetProps(IMAPIProp* object, std::initializer_list<ULONG> tags) {
    std::vector<ULONG> words = {static_cast<ULONG>(tags.size())};
    words.insert(words.end(), tags.begin(), tags.end());
    Read read{E_FAIL, 0, OwnMapiBuffer<SPropValue>(Library())};
    read.result = object->GetProps(reinterpret_cast<LPSPropTagArray>(words.data()), MAPI_UNICODE,
                                   &read.count, read.values.Receive());
    return read;
  }
  static device::EntryId Bytes(const SPropValue& value) {
    return device::EntryId(value.Value.bin.lpb, value.Value.bin.lpb + value.Value.bin.cb);
  }
  template <typename T>
  ComPtr<T> Open(IMsgStore* store, const device::EntryId& id, ULONG expectedType) {
    LPUNKNOWN opened = nullptr;
    ULONG type = 0;
    device::EntryId copy = id;
    EXPECT_EQ(
        store->OpenEntry(static_cast<ULONG>(copy.size()), reinterpret_cast<LPENTRYID>(copy.data()),
                         nullptr, MAPI_BEST_ACCESS, &type, &opened),
        S_OK);
    EXPECT_EQ(type, expectedType);
    return ComPtr<T>::Adopt(static_cast<T*>(opened));
  }
};

TEST_F(MessageStoresContract, TheStoreTableListsEveryStoreOneRowAtATime) {
  ComPtr<IMAPITable> table;
  ASSERT_EQ(Session()->GetMsgStoresTable(MAPI_UNICODE, table.Receive()), S_OK);
  SizedSPropTagArray<2> columns{2, {PR_ENTRYID, PR_DISPLAY_NAME_W}};
  ASSERT_EQ(table->SetColumns(columns.Get(), 0), S_OK);
  std::vector<std::string> names;
  std::vector<device::EntryId> ids;
  while (true) {
    auto rows = OwnRowSet(Library());
    ASSERT_EQ(table->QueryRows(1, 0, rows.Receive()), S_OK);
    if (rows.Get()->cRows == 0) break;
    ASSERT_EQ(rows.Get()->cRows, 1u);
    const SRow& row = rows.Get()->aRow[0];
    ASSERT_EQ(row.cValues, 2u);
    ASSERT_EQ(row.lpProps[0].ulPropTag, PR_ENTRYID);
    ASSERT_EQ(row.lpProps[1].ulPropTag, PR_DISPLAY_NAME_W);
    ids.push_back(Bytes(row.lpProps[0]));
    names.push_back(ToUtf8(row.lpProps[1].Value.lpszW));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"SMS", "MMS", "ActiveSync", "work"}));
  // Every store opens from its row's identifier and names itself by it.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    ComPtr<IMsgStore> store;
    ASSERT_EQ(Session()->OpenMsgStore(0, static_cast<ULONG>(ids[i].size()),
                                      reinterpret_cast<LPENTRYID>(ids[i].data()), nullptr, 0,
                                      store.Receive()),
              S_OK);
    Read read = GetProps(store.Get(), {PR_DISPLAY_NAME_W});
    ASSERT_EQ(read.result, S_OK);
    EXPECT_EQ(ToUtf8(read.values.Get()[0].Value.lpszW), names[i]);
  }
}

TEST_F(MessageStoresContract, StorePropertiesNameItsFoldersAndAMissingOneIsAWarning) {
  ComPtr<IMsgStore> store = OpenStore(u"work");
  Read read = GetProps(store.Get(), {PR_CE_IPM_INBOX_ENTRYID, PR_SUBJECT_W, PR_IPM_OUTBOX_ENTRYID,
                                     PR_DISPLAY_NAME_W});
  ASSERT_EQ(read.result, MAPI_W_ERRORS_RETURNED);
  ASSERT_EQ(read.count, 4u);
  const SPropValue* values = read.values.Get();
  EXPECT_EQ(values[0].ulPropTag, 0x81060102u);
  EXPECT_EQ(values[1].ulPropTag, PROP_TAG(PT_ERROR, 0x0037));
  EXPECT_EQ(values[1].Value.err, MAPI_E_NOT_FOUND);
  EXPECT_EQ(values[2].ulPropTag, 0x35E20102u);
  EXPECT_EQ(ToUtf8(values[3].Value.lpszW), "work");
  EXPECT_EQ(Bytes(values[0]), Folder(u"work", FolderRole::Inbox).entryId);
  EXPECT_EQ(Bytes(values[2]), Folder(u"work", FolderRole::Outbox).entryId);

  // The identifiers are compared by the platform only: the inbox is itself, not the
  // outbox, and an empty identifier is refused.
  ULONG same = 7;
  EXPECT_EQ(
      Session()->CompareEntryIDs(
          values[0].Value.bin.cb, reinterpret_cast<LPENTRYID>(values[0].Value.bin.lpb),
          values[0].Value.bin.cb, reinterpret_cast<LPENTRYID>(values[0].Value.bin.lpb), 0, &same),
      S_OK);
  EXPECT_EQ(same, 1u);
  EXPECT_EQ(
      Session()->CompareEntryIDs(
          values[0].Value.bin.cb, reinterpret_cast<LPENTRYID>(values[0].Value.bin.lpb),
          values[2].Value.bin.cb, reinterpret_cast<LPENTRYID>(values[2].Value.bin.lpb), 0, &same),
      S_OK);
  EXPECT_EQ(same, 0u);
  EXPECT_EQ(
      Session()->CompareEntryIDs(0, nullptr, values[2].Value.bin.cb,
                                 reinterpret_cast<LPENTRYID>(values[2].Value.bin.lpb), 0, &same),
      MAPI_E_INVALID_ENTRYID);
}

TEST_F(MessageStoresContract, MessagePropertiesPresentAndMissing) {
  device::StoredObject inbox = Folder(u"work", FolderRole::Inbox);
  auto made = Stores().CreateMessage(
      inbox.id, {device::Property::Text(PR_SUBJECT_W, u"Caf\u00e9 report"),
                 device::Property::Text(PR_SENDER_EMAIL_ADDRESS_W, u"ann@example.com"),
                 device::Property::Number(PR_MESSAGE_FLAGS, 0),
                 device::Property::Number(PR_MSG_STATUS, MSGSTATUS_REMOTE_DOWNLOAD),
                 device::Property::Number(PR_MESSAGE_DELIVERY_TIME, 133000000000000000)});
  ASSERT_TRUE(made);
  ComPtr<IMsgStore> store = OpenStore(u"work");
  ComPtr<IMessage> message = Open<IMessage>(store.Get(), made->entryId, MAPI_MESSAGE);
  ASSERT_TRUE(message);

  Read all = GetProps(message.Get(),
                      {PR_MESSAGE_FLAGS, PR_MSG_STATUS, PR_SUBJECT_W, PR_SENDER_EMAIL_ADDRESS_W,
                       PR_MESSAGE_DELIVERY_TIME, PR_PARENT_ENTRYID, PR_ENTRYID});
  ASSERT_EQ(all.result, S_OK);
  const SPropValue* values = all.values.Get();
  EXPECT_EQ(values[0].Value.ul, 0u);
  EXPECT_EQ(values[1].Value.ul, MSGSTATUS_REMOTE_DOWNLOAD);
  EXPECT_EQ(std::u16string(values[2].Value.lpszW), u"Caf\u00e9 report");
  EXPECT_EQ(std::u16string(values[3].Value.lpszW), u"ann@example.com");
  EXPECT_EQ(TicksOf(values[4].Value.ft), 133000000000000000);
  EXPECT_EQ(Bytes(values[5]), inbox.entryId);
  EXPECT_EQ(Bytes(values[6]), made->entryId);

  // The sender's name was never set: the others still come, in tag order.
  Read some = GetProps(message.Get(), {PR_SENDER_NAME_W, PR_SUBJECT_W, PR_BODY_W});
  ASSERT_EQ(some.result, MAPI_W_ERRORS_RETURNED);
  EXPECT_EQ(some.values.Get()[0].ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_SENDER_NAME_W)));
  EXPECT_EQ(some.values.Get()[1].ulPropTag, PR_SUBJECT_W);
  EXPECT_EQ(some.values.Get()[2].ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_BODY_W)));

  // A type that does not fit the stored value is missing too; 8-bit text is given.
  Read typed = GetProps(message.Get(), {PROP_TAG(PT_LONG, PROP_ID(PR_SUBJECT_W)),
                                        PROP_TAG(PT_STRING8, PROP_ID(PR_SUBJECT_W))});
  ASSERT_EQ(typed.result, MAPI_W_ERRORS_RETURNED);
  EXPECT_EQ(PROP_TYPE(typed.values.Get()[0].ulPropTag), PT_ERROR);
  EXPECT_STREQ(typed.values.Get()[1].Value.lpszA, "Caf\xC3\xA9 report");
}

TEST_F(MessageStoresContract, AMessageMadeInAFolderExistsOnceSavedAndMovesWithItsIdentifier) {
  ComPtr<IMsgStore> store = OpenStore(u"work");
  ComPtr<IMAPIFolder> drafts =
      Open<IMAPIFolder>(store.Get(), Folder(u"work", FolderRole::Drafts).entryId, MAPI_FOLDER);
  ComPtr<IMAPIFolder> outbox =
      Open<IMAPIFolder>(store.Get(), Folder(u"work", FolderRole::Outbox).entryId, MAPI_FOLDER);
  ComPtr<IMessage> message;
  ASSERT_EQ(drafts->CreateMessage(nullptr, 0, message.Receive()), S_OK);
  std::u16string subject = u"Quarterly figures";
  SPropValue set[2];
  set[0].ulPropTag = PR_SUBJECT_W;
  set[0].Value.lpszW = subject.data();
  set[1].ulPropTag = PR_ENTRYID;
  set[1].Value.bin = SBinary{0, nullptr};
  auto problems = OwnMapiBuffer<SPropProblemArray>(Library());
  ASSERT_EQ(message->SetProps(2, set, problems.Receive()), S_OK);
  ASSERT_NE(problems.Get(), nullptr) << "the identifier is the device's to give";
  ASSERT_EQ(problems.Get()->cProblem, 1u);
  EXPECT_EQ(problems.Get()->aProblem[0].ulIndex, 1u);
  EXPECT_EQ(problems.Get()->aProblem[0].scode, MAPI_E_COMPUTED);
  EXPECT_TRUE(Stores().Messages(Folder(u"work", FolderRole::Drafts).id)->empty());

  ASSERT_EQ(message->SaveChanges(0), S_OK);
  Read saved = GetProps(message.Get(), {PR_ENTRYID, PR_MESSAGE_FLAGS, PR_SUBJECT_W});
  ASSERT_EQ(saved.result, S_OK);
  device::EntryId id = Bytes(saved.values.Get()[0]);
  EXPECT_EQ(saved.values.Get()[1].Value.ul, MSGFLAG_UNSENT | MSGFLAG_READ);

  SBinary entry{static_cast<ULONG>(id.size()), id.data()};
  ENTRYLIST list{1, &entry};
  ASSERT_EQ(drafts->CopyMessages(&list, nullptr, outbox.Get(), 0, nullptr, MESSAGE_MOVE), S_OK);
  Read moved = GetProps(message.Get(), {PR_ENTRYID, PR_PARENT_ENTRYID});
  EXPECT_EQ(Bytes(moved.values.Get()[0]), id);
  EXPECT_EQ(Bytes(moved.values.Get()[1]), Folder(u"work", FolderRole::Outbox).entryId);
  // It is in the outbox now, so the drafts folder has nothing to delete.
  EXPECT_EQ(drafts->DeleteMessages(&list, 0, nullptr, 0), MAPI_W_PARTIAL_COMPLETION);
  EXPECT_EQ(outbox->DeleteMessages(&list, 0, nullptr, 0), S_OK);
  EXPECT_EQ(GetProps(message.Get(), {PR_SUBJECT_W}).result, MAPI_E_OBJECT_DELETED);
}

TEST_F(MessageStoresContract, MessagesWithAStatusBitAreTheMarkedOnesOfThatFolderOnly) {
  using device::Property;
  std::int64_t inbox = Folder(u"work", device::FolderRole::Inbox).id;
  std::int64_t drafts = Folder(u"work", device::FolderRole::Drafts).id;
  auto make = [&](std::int64_t folder, std::vector<Property> set) {
    set.push_back(Property::Text(PR_SUBJECT_W, u"m"));
    return Stores().CreateMessage(folder, set)->id;
  };
  make(inbox, {});
  std::int64_t marked = make(inbox, {Property::Number(PR_MSG_STATUS, MSGSTATUS_REMOTE_DOWNLOAD)});
  make(inbox, {Property::Number(PR_MSG_STATUS, MSGSTATUS_HEADERONLY)});
  std::int64_t both = make(
      inbox, {Property::Number(PR_MSG_STATUS, MSGSTATUS_HEADERONLY | MSGSTATUS_REMOTE_DOWNLOAD)});
  make(drafts, {Property::Number(PR_MSG_STATUS, MSGSTATUS_REMOTE_DOWNLOAD)});

  auto found = Stores().MessagesWithStatus(inbox, MSGSTATUS_REMOTE_DOWNLOAD);
  ASSERT_TRUE(found) << found.ErrorMessage();
  std::vector<std::int64_t> ids;
  for (const auto& message : *found) ids.push_back(message.id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{marked, both}));
}

TEST_F(MessageStoresContract, ObjectsAnswerOnlyForTheirOwnInterfaces) {
  ComPtr<IMsgStore> store = OpenStore(u"work");
  ComPtr<IMAPIFolder> asFolder;
  EXPECT_EQ(store.As(IID_IMAPIFolder, asFolder), E_NOINTERFACE);
  EXPECT_FALSE(asFolder);
  ComPtr<IMAPIProp> asProp;
  EXPECT_EQ(store.As(IID_IMAPIProp, asProp), S_OK);
  EXPECT_EQ(static_cast<void*>(asProp.Get()), static_cast<void*>(store.Get()));

  device::EntryId inbox = Folder(u"work", FolderRole::Inbox).entryId;
  LPUNKNOWN opened = nullptr;
  EXPECT_EQ(
      store->OpenEntry(static_cast<ULONG>(inbox.size()), reinterpret_cast<LPENTRYID>(inbox.data()),
                       &IID_IMessage, MAPI_BEST_ACCESS, nullptr, &opened),
      MAPI_E_INTERFACE_NOT_SUPPORTED);
  EXPECT_EQ(opened, nullptr);
  // A folder of another store is not this store's to open.
  device::EntryId smsInbox = Folder(u"SMS", FolderRole::Inbox).entryId;
  EXPECT_EQ(
      store->OpenEntry(static_cast<ULONG>(smsInbox.size()),
                       reinterpret_cast<LPENTRYID>(smsInbox.data()), nullptr, 0, nullptr, &opened),
      MAPI_E_NOT_FOUND);
  device::EntryId unknown = device::NewEntryId(MAPI_MESSAGE);
  EXPECT_EQ(Session()->OpenEntry(static_cast<ULONG>(unknown.size()),
                                 reinterpret_cast<LPENTRYID>(unknown.data()), nullptr, 0, nullptr,
                                 &opened),
            MAPI_E_NOT_FOUND);
}

TEST_F(MessageStoresContract, LogonNeedsTheLibraryReadiedAndLogoffIsHarmlessTwice) {
  IMAPISession* session = nullptr;
  // The fixture's logon holds one initialisation; after it ends, none is left.
  logon.Logoff();
  logon.Logoff();
  EXPECT_EQ(logon.Session(), nullptr);
  EXPECT_EQ(Library().MAPILogonEx(0, nullptr, nullptr, 0, &session), MAPI_E_NOT_INITIALIZED);
  EXPECT_EQ(session, nullptr);
  EXPECT_EQ(logon.Logon(), S_OK);
  ASSERT_NE(logon.Session(), nullptr);
  ComPtr<IMAPITable> table;
  EXPECT_EQ(logon.Session()->Logoff(0, 0, 0), S_OK);
  EXPECT_EQ(logon.Session()->GetMsgStoresTable(0, table.Receive()), MAPI_E_INVALID_OBJECT);
}

TEST_F(MessageStoresContract, SwitchingToAFolderIsJournaledWithItsIdentifier) {
  device::EntryId inbox = Folder(u"work", FolderRole::Inbox).entryId;
  ASSERT_EQ(Library().MailSwitchToFolder(reinterpret_cast<LPENTRYID>(inbox.data()),
                                         static_cast<ULONG>(inbox.size())),
            S_OK);
  auto events = temp.Events("MailSwitchToFolder");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].value("folder", ""), device::HexText(inbox));
  // An identifier that names no folder switches nothing.
  device::EntryId message = AddMessage(Folder(u"work", FolderRole::Inbox), u"not a folder").entryId;
  EXPECT_EQ(Library().MailSwitchToFolder(reinterpret_cast<LPENTRYID>(message.data()),
                                         static_cast<ULONG>(message.size())),
            MAPI_E_NOT_FOUND);
  EXPECT_EQ(temp.Events("MailSwitchToFolder").size(), 1u);
}

}  // namespace
}  // namespace corv::test
