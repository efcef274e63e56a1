// Audits of the Protection view that have nothing to examine on Windows: each answers the
// empty list, so the page can call them on every platform and show that nothing was found.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/system_item.h"
#include "security/security_checkup.h"
#include "base/quantity.h"

namespace tolvaris {

// An aggregate: braces fill it by position, so swapping two string members still compiles but puts
// the values under the wrong names.
struct PermissionGrant {
  std::string client;
  std::string name;
  std::vector<std::string> services;
  bool sensitive{false};
  // Hands f each member with its key, in declaration order. Because r is a deduced reference, the
  // same list serves a const record for reading and a mutable one for filling. A new member stays
  // invisible to such visitors until it gets a line here.
  static constexpr void fields(auto& r, auto&& f) {
    f("client", r.client);
    f("name", r.name);
    // Passed as a whole vector, so f must accept a list as well as strings and a bool.
    f("services", r.services);
    f("sensitive", r.sensitive);
  }
};

struct FlaggedApp {
  std::string name;
  std::string path;
  std::string reason;
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("path", r.path);
    f("reason", r.reason);
  }
};

struct NetworkListener {
  std::string name;
  // Port and pid are text: sorted as they stand, "443" comes after "1024".
  std::string port;
  std::string pid;
  std::string service;
  bool exposed{false};
  bool risky{false};
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("port", r.port);
    f("pid", r.pid);
    f("service", r.service);
    f("exposed", r.exposed);
    f("risky", r.risky);
  }
};

// Here path is the second member, but in ScriptPersistenceItem it is the third, so positional
// initialisers cannot be carried from one to the other.
struct PersistenceItem {
  std::string name;
  std::string path;
  std::string location;
  std::string signing;
  std::string program;
  bool suspicious{false};
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("path", r.path);
    f("location", r.location);
    f("signing", r.signing);
    f("program", r.program);
    f("suspicious", r.suspicious);
  }
};

struct ScriptPersistenceItem {
  std::string source;
  std::string detail;
  std::string path;
  bool suspicious{false};
  static constexpr void fields(auto& r, auto&& f) {
    f("source", r.source);
    f("detail", r.detail);
    f("path", r.path);
    f("suspicious", r.suspicious);
  }
};

struct DownloadItem {
  std::string name;
  std::string path;
  std::string source;
  std::string origin;
  Bytes size{};
  std::string kind;
  bool risky{false};
  // Unsigned, so a difference must not go below zero: 3 - 5 would wrap to 18446744073709551614.
  std::uint64_t days{};
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("path", r.path);
    f("source", r.source);
    f("origin", r.origin);
    f("size", r.size);
    f("kind", r.kind);
    f("risky", r.risky);
    f("days", r.days);
  }
};

struct QuarantineItem {
  std::string name;
  std::string path;
  std::string kind;
  bool risky{false};
  std::string from;
  // Signed, unlike DownloadItem::days, so 3 - 5 stays -2 here; converting between the two needs a
  // check for negative values.
  std::int64_t age_days{};
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("path", r.path);
    f("kind", r.kind);
    f("risky", r.risky);
    f("from", r.from);
    f("age_days", r.age_days);
  }
};

// The lists are returned by value, so the caller owns the result and may change it without
// affecting a later call.
std::vector<CheckResult> wifi_audit();
std::vector<CheckResult> timemachine_audit();
std::vector<CheckResult> system_hijacks();
std::vector<CheckResult> integrity_audit();
std::vector<CheckResult> sharing_audit();
std::vector<NetworkListener> network_listeners();
std::vector<ScriptPersistenceItem> script_persistence();
std::vector<FlaggedApp> app_trust();
std::vector<SystemItem> system_extensions();
std::vector<PersistenceItem> persistence_audit();
std::vector<QuarantineItem> quarantine_scan();
std::vector<DownloadItem> recent_downloads();
std::vector<PermissionGrant> granted_permissions();

}  // namespace tolvaris
