// Server URLs as `account set` and the transport read them: which protocol, whether
// TLS is implicit, who logs in, and whether plain text may go there (loopback only).
#include "device/system/messaging/MailServerUrl.h"

#include <gtest/gtest.h>

namespace corv::test {
namespace {

using device::MailProtocol;
using device::ServerDirection;

TEST(MailServerUrl, ReadsProtocolTlsUserAndWhetherTheHostIsLoopback) {
  struct Case {
    const char* url;
    ServerDirection direction;
    MailProtocol protocol;
    bool implicitTls;
    const char* user;
    const char* base;
    bool loopback;
  } cases[] = {
      {"imaps://ann@mail.example.com", ServerDirection::Incoming, MailProtocol::Imap, true, "ann",
       "imaps://mail.example.com:993", false},
      {"imap://ann%40example.com@127.0.0.1:1143", ServerDirection::Incoming, MailProtocol::Imap,
       false, "ann@example.com", "imap://127.0.0.1:1143", true},
      {"pop3://bob@localhost", ServerDirection::Incoming, MailProtocol::Pop3, false, "bob",
       "pop3://localhost:110", true},
      {"pop3s://bob@[::1]:9995/", ServerDirection::Incoming, MailProtocol::Pop3, true, "bob",
       "pop3s://[::1]:9995", true},
      {"smtp://relay.example.com", ServerDirection::Outgoing, MailProtocol::Smtp, false, "",
       "smtp://relay.example.com:25", false},
      {"smtps://ann@127.8.9.10", ServerDirection::Outgoing, MailProtocol::Smtp, true, "ann",
       "smtps://127.8.9.10:465", true},
      {"imap://ann@128.0.0.1", ServerDirection::Incoming, MailProtocol::Imap, false, "ann",
       "imap://128.0.0.1:143", false},
      {"imap://ann@localhost.example.com", ServerDirection::Incoming, MailProtocol::Imap, false,
       "ann", "imap://localhost.example.com:143", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto server = device::ParseServerUrl(c.url, c.direction);
    ASSERT_TRUE(server) << server.ErrorMessage();
    EXPECT_EQ(server->protocol, c.protocol);
    EXPECT_EQ(server->implicitTls, c.implicitTls);
    EXPECT_EQ(server->user, c.user);
    EXPECT_EQ(server->base, c.base);
    EXPECT_EQ(server->loopback, c.loopback);
  }
}

TEST(MailServerUrl, RefusesOtherSchemesPasswordsAndPaths) {
  struct Case {
    const char* url;
    ServerDirection direction;
    const char* says;
  } cases[] = {
      {"http://ann@host", ServerDirection::Incoming, "is no incoming server"},
      {"smtps://ann@host", ServerDirection::Incoming, "is no incoming server"},
      {"imaps://ann@host", ServerDirection::Outgoing, "is no outgoing server"},
      {"imaps://ann:secret@host", ServerDirection::Incoming, "holds a password"},
      {"imaps://ann@host/INBOX", ServerDirection::Incoming, "names more than a server"},
      {"imaps://ann@host/?x=1", ServerDirection::Incoming, "names more than a server"},
      {"not a url", ServerDirection::Incoming, "is no URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto server = device::ParseServerUrl(c.url, c.direction);
    ASSERT_FALSE(server);
    EXPECT_NE(server.ErrorMessage().find(c.says), std::string::npos) << server.ErrorMessage();
    EXPECT_EQ(server.ErrorMessage().find("secret"), std::string::npos)
        << "the password is not shown";
  }
}

}  // namespace
}  // namespace corv::test
