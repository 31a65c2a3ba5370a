// The set of contracts a component runs on. A deliverable's entry points take it from
// the process's device system library; a test fills it with what it needs.
#pragma once

namespace corv {

class Registry;
class Kernel;
class Clock;
class ServiceManager;
class Scheduler;
class MessageQueue;
class Messaging;
class Files;
class PropertyDatabase;
class Shell;
class Locale;
class ComRuntime;
class WindowManager;
class DialogManager;
class Gdi;
class Resources;
class PhoneShell;

struct Platform {
  Registry* registry = nullptr;
  Kernel* kernel = nullptr;
  Clock* clock = nullptr;
  ServiceManager* services = nullptr;
  Scheduler* scheduler = nullptr;
  MessageQueue* queue = nullptr;
  Messaging* messaging = nullptr;
  Files* files = nullptr;
  PropertyDatabase* propertyDatabase = nullptr;
  Shell* shell = nullptr;
  Locale* locale = nullptr;
  ComRuntime* com = nullptr;
  // The window system.
  WindowManager* windows = nullptr;
  DialogManager* dialogs = nullptr;
  Gdi* gdi = nullptr;
  Resources* resources = nullptr;
  PhoneShell* phoneShell = nullptr;
};

}  // namespace corv
