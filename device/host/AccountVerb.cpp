// `corvdevice account set|show`: an e-mail account's real mail server, or its
// embedded folder. The settings are the device's, kept in its messaging database;
// the password stays in the file they name.
#include <iostream>
#include <memory>

#include "device/host/Verb.h"
#include "device/system/Device.h"
#include "device/system/messaging/DeviceMessaging.h"
#include "device/system/messaging/MailAccountSettings.h"
#include "device/system/messaging/SqliteMessageStores.h"
#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::host {
namespace {

namespace fs = std::filesystem;
using device::MailAccountServer;
using device::StoreInfo;

// The bound device with its e-mail accounts. RequireAccount returns references into stores, so
// this object must outlive them and the vector must not change while they are in use.
struct Accounts {
  device::Device* device = nullptr;
  std::vector<StoreInfo> stores;
};

// Binds the device and keeps only the stores of kind Account, so the two subcommands cannot be
// pointed at another kind of message store. A failure at either step ends the command as a
// VerbFailure with the device's own message.
Accounts OpenAccounts(const VerbContext& context) {
  device::DeviceRoot root = context.RequireDevice();
  Accounts accounts;
  accounts.device = &device::BindThisDevice(root.Root(), "corvdevice");
  auto stores = accounts.device->Messaging().Stores();
  if (!stores) throw VerbFailure{stores.ErrorMessage()};
  auto all = (*stores)->Stores();
  if (!all) throw VerbFailure{all.ErrorMessage()};
  for (StoreInfo& store : *all) {
    if (store.kind == device::StoreKind::Account) accounts.stores.push_back(std::move(store));
  }
  return accounts;
}

// The account of that name (letter case aside); a failure naming the accounts there are.
const StoreInfo& RequireAccount(const Accounts& accounts, const std::string& name) {
  // The exact spelling is tried over the whole list before letter case is ignored. With accounts
  // "Work" and "work", the name "work" therefore finds the second one, while "WORK" finds
  // whichever is listed first.
  for (const StoreInfo& store : accounts.stores) {
    if (store.name == ToUtf16(name)) return store;
  }
  for (const StoreInfo& store : accounts.stores) {
    if (EqualsIgnoreCase(store.name, ToUtf16(name))) return store;
  }
  std::string names;
  for (const StoreInfo& store : accounts.stores)
    names += (names.empty() ? "" : ", ") + ToUtf8(store.name);
  throw VerbFailure{
      "no e-mail account \"" + name + "\"; the device has: " +
      (names.empty() ? "none (make one with `corvdevice init --account NAME`)" : names)};
}

// Opens the settings in the messaging file of the device that OpenAccounts bound, so it has to run
// after that.
device::MailAccountSettings OpenSettings(const Accounts& accounts) {
  auto settings = device::MailAccountSettings::Open(accounts.device->Root().MessagingFile());
  if (!settings) throw VerbFailure{settings.ErrorMessage()};
  return std::move(*settings);
}

// Makes a path independent of the current directory before it is stored, since a later reader may
// run elsewhere: "../pw" typed in /home/u becomes /home/pw. An empty path stays empty, because it
// means the option was not given, and a path that cannot be made absolute is kept as typed. The
// ".." parts are removed by text alone, without following symbolic links.
std::string Absolute(const std::string& file) {
  if (file.empty()) return file;
  std::error_code error;
  fs::path absolute = fs::absolute(file, error);
  return error ? file : absolute.lexically_normal().string();
}

// Prints one account; a server without a value means that the account uses its embedded folder. Of
// the password only the file's path is printed, and the file is not opened.
void Show(const device::DeviceRoot& root, const StoreInfo& store,
          const std::optional<MailAccountServer>& server) {
  std::cout << ToUtf8(store.name) << "\n";
  if (!server) {
    std::cout << "  server         embedded folder "
              << (root.MailServerDir() / ToUtf8(store.name)).string() << "\n";
    return;
  }
  // Pads the label to 14 columns and adds a space, which lines the values up with the hand-spaced
  // "server" line above. An empty value shows as "-", so settings whose absence has a meaning are
  // replaced by words before the call.
  auto line = [](const char* what, const std::string& value) {
    std::printf("  %-14s %s\n", what, value.empty() ? "-" : value.c_str());
  };
  line("incoming", server->incoming);
  line("outgoing", server->outgoing);
  line("address", server->address);
  line("password file", server->passwordFile);
  line("CA file", server->caFile.empty() ? "the system's certificates" : server->caFile);
  line("size limit",
       server->sizeLimitKb ? std::to_string(*server->sizeLimitKb) + " KB" : "the device's");
  line("timeout", std::to_string(server->timeoutSeconds) + " s");
  std::fflush(stdout);
}

void AddSet(CLI::App& parent, VerbContext& context) {
  struct Options {
    std::string account;
    MailAccountServer server;
    bool embedded = false;
  };
  // Shared with the callback because the parser fills these fields, and the callback reads them,
  // after AddSet has returned.
  auto options = std::make_shared<Options>();
  CLI::App* set = parent.add_subcommand(
      "set",
      "give an account a real mail server (--incoming), or return it to its folder (--embedded)");
  set->add_option("NAME", options->account, "the account, as `init --account` made it")->required();
  auto* incoming = set->add_option("--incoming", options->server.incoming,
                                   "imap://, imaps://, pop3:// or pop3s://USER@HOST[:PORT]");
  set->add_option("--outgoing", options->server.outgoing, "smtp:// or smtps://[USER@]HOST[:PORT]");
  set->add_option("--address", options->server.address,
                  "the account's e-mail address, the From: of what it sends");
  set->add_option("--password-file", options->server.passwordFile,
                  "the file the password is read from at each connection (mode 600)");
  set->add_option("--ca-file", options->server.caFile,
                  "certificates to verify the servers against instead of the system's");
  set->add_option("--size-limit", options->server.sizeLimitKb,
                  "messages over this many KB arrive as headers only (default: the device's)");
  set->add_option("--timeout", options->server.timeoutSeconds,
                  "give up a server silent for this many seconds (default 30)");
  auto* embedded = set->add_flag("--embedded", options->embedded,
                                 "use the embedded folder DIR/mailserver/NAME/ again");
  // The parser refuses --embedded together with --incoming. The other options may stand beside
  // --embedded, but the callback then returns before using them.
  embedded->excludes(incoming);
  set->callback([&context, options] {
    Accounts accounts = OpenAccounts(context);
    const StoreInfo& store = RequireAccount(accounts, options->account);
    device::MailAccountSettings settings = OpenSettings(accounts);
    if (options->embedded) {
      if (auto removed = settings.Remove(store.name); !removed)
        throw VerbFailure{removed.ErrorMessage()};
      std::cout << ToUtf8(store.name) << " uses its embedded folder\n";
      return;
    }
    // The parser cannot simply require --incoming, since --embedded is the alternative, so the
    // case of neither is caught here.
    if (options->server.incoming.empty()) {
      throw VerbFailure{"give the account a server with --incoming URL, or --embedded", 2};
    }
    // The settings are built from this command line alone, without reading the stored ones first.
    // An option left out is therefore handed to Write with its default, not with the value set
    // earlier.
    MailAccountServer server = options->server;
    server.passwordFile = Absolute(server.passwordFile);
    server.caFile = Absolute(server.caFile);
    // The address is needed only for sending; an account with just an incoming server may go
    // without one.
    if (!server.outgoing.empty() && server.address.empty()) {
      throw VerbFailure{"an account that sends needs its e-mail address: add --address ADDR", 2};
    }
    // Checked before the write, so that refused settings do not reach the database.
    if (auto checked = device::CheckServerSettings(server); !checked) {
      throw VerbFailure{checked.ErrorMessage()};
    }
    if (auto written = settings.Write(store.name, server); !written) {
      throw VerbFailure{written.ErrorMessage()};
    }
    // Shows the settings as written, with the paths made absolute and the account's name as the
    // device spells it.
    Show(accounts.device->Root(), store, server);
  });
}

void AddShow(CLI::App& parent, VerbContext& context) {
  auto account = std::make_shared<std::string>();
  CLI::App* show = parent.add_subcommand(
      "show", "the server of an account (or of every account); never the password");
  show->add_option("NAME", *account, "the account (default: every account)");
  show->callback([&context, account] {
    Accounts accounts = OpenAccounts(context);
    device::MailAccountSettings settings = OpenSettings(accounts);
    // The pointers lead into accounts.stores, which stays unchanged until the callback ends.
    std::vector<const StoreInfo*> shown;
    // On a device without accounts the list stays empty, and the command prints nothing and
    // succeeds.
    if (account->empty()) {
      for (const StoreInfo& store : accounts.stores) shown.push_back(&store);
    } else {
      shown.push_back(&RequireAccount(accounts, *account));
    }
    for (const StoreInfo* store : shown) {
      // Two levels of absence: a failed read ends the command, while a read that succeeds without
      // a value is passed to Show as the embedded folder.
      auto server = settings.Read(store->name);
      if (!server) throw VerbFailure{server.ErrorMessage()};
      Show(accounts.device->Root(), *store, *server);
    }
  });
}

}  // namespace

// Both callbacks keep a reference to context, so it must live until the command line has been
// parsed and the chosen callback has run.
void AddAccountVerb(CLI::App& app, VerbContext& context) {
  CLI::App* account = app.add_subcommand(
      "account", "an e-mail account's mail server: a real one (IMAP or POP3, SMTP) or its folder");
  account->require_subcommand(1);
  AddSet(*account, context);
  AddShow(*account, context);
}

}  // namespace corv::host
