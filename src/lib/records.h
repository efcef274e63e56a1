// Every record exchanged with the page or kept in files. Each lists its members once, in
// fields(), in declaration order; that list writes the record's JSON object key by key
// (lib/json.h) and reads the history records back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/json.h"
#include "base/quantity.h"

namespace tolvaris {

// The counts of a restore from the Recycle Bin; written as [restored, failed].
struct RestoreCounts {
  std::uint64_t restored{};
  std::uint64_t failed{};
  // Marks the record as written by position: 3 restored and 1 failed become [3,1]. No key goes
  // with the values, so reordering the calls in fields() silently changes what a reader takes each
  // number for.
  static constexpr bool as_array = true;
  // One list can serve both directions because auto& takes on the constness of the record: a const
  // record hands f const members to write out, and a mutable one hands it references to assign
  // through. Across the records f meets numbers, strings, flags and lists, so it has to be
  // callable with different types.
  static constexpr void fields(auto& r, auto&& f) {
    f("restored", r.restored);
    f("failed", r.failed);
  }
  // The defaulted comparison goes through the data members themselves, not through fields(). A new
  // member takes part in it at once, even before it is added to the list.
  bool operator==(const RestoreCounts&) const = default;
};

// The counts of a permanent deletion; written as [deleted, freed].
struct DeleteCounts {
  std::uint64_t deleted{};
  // Having its own type keeps an amount of storage apart from a plain count such as deleted. In
  // the array form, [2,4096] means two items deleted and 4096 bytes freed.
  Bytes freed{};
  static constexpr bool as_array = true;
  static constexpr void fields(auto& r, auto&& f) {
    f("deleted", r.deleted);
    f("freed", r.freed);
  }
  bool operator==(const DeleteCounts&) const = default;
};

// A picture's sides in pixels; written as [width, height].
struct ImageSize {
  std::uint32_t width{};
  std::uint32_t height{};
  static constexpr bool as_array = true;
  // The width must come first: 1920 by 1080 is [1920,1080]. Both sides have the same type, so a
  // swap would compile and show up only as a picture lying on its side.
  static constexpr void fields(auto& r, auto&& f) {
    f("width", r.width);
    f("height", r.height);
  }
  bool operator==(const ImageSize&) const = default;
};

// A fresh record has a total of 0, so code that works out a fraction from done and total has to
// check for that before it divides.
struct ScanProgress {
  std::uint64_t done{};
  std::uint64_t total{};
  Milliseconds elapsed_ms{};
  static constexpr void fields(auto& r, auto&& f) {
    f("done", r.done);
    f("total", r.total);
    f("elapsed_ms", r.elapsed_ms);
  }
};

// No constructor is declared, so this is an aggregate, like the other records here: a braced list
// fills the members in declaration order. Both members are strings, so swapping them would still
// compile and put the version under os.
struct AppInfo {
  std::string version;
  std::string os;
  static constexpr void fields(auto& r, auto&& f) {
    f("version", r.version);
    f("os", r.os);
  }
};

struct AccessStatus {
  bool full_disk{false};
  bool relevant{false};
  static constexpr void fields(auto& r, auto&& f) {
    f("full_disk", r.full_disk);
    f("relevant", r.relevant);
  }
};

// Shared by scan categories, duplicate groups and mail attachments, so a member added here grows
// all three. The name is stored beside the path and not derived from it; code that changes one has
// to change the other.
struct FileItem {
  std::string path;
  std::string name;
  Bytes size{};
  static constexpr void fields(auto& r, auto&& f) {
    f("path", r.path);
    f("name", r.name);
    f("size", r.size);
  }
};

struct TypeStat {
  std::string ext;
  Bytes size{};
  std::uint64_t count{};
  static constexpr void fields(auto& r, auto&& f) {
    f("ext", r.ext);
    f("size", r.size);
    f("count", r.count);
  }
};

struct ScanCategory {
  std::string key;
  std::string label;
  Bytes size{};
  std::uint64_t count{};
  // The files are held by value, so copying a category copies each of them with its strings.
  // Moving a finished category into its ScanResult avoids that.
  std::vector<FileItem> files;
  static constexpr void fields(auto& r, auto&& f) {
    f("key", r.key);
    f("label", r.label);
    f("size", r.size);
    f("count", r.count);
    f("files", r.files);
  }
};

struct ScanResult {
  std::string root;
  Bytes total_size{};
  std::uint64_t file_count{};
  std::uint64_t dir_count{};
  std::vector<TypeStat> by_type;
  std::vector<ScanCategory> categories;
  static constexpr void fields(auto& r, auto&& f) {
    f("root", r.root);
    f("total_size", r.total_size);
    f("file_count", r.file_count);
    f("dir_count", r.dir_count);
    f("by_type", r.by_type);
    f("categories", r.categories);
  }
};

struct JunkCategory {
  std::string key;
  std::string label;
  std::string description;
  Bytes size{};
  std::uint64_t count{};
  // Starts false, so a category counts as safe only when the code that builds it says so.
  bool safe{false};
  // Removing or reordering paths has to be done to the byte counts below as well. With paths a and
  // b and counts 10 and 20, dropping a alone would leave b with a's 10.
  std::vector<std::string> paths;
  // In memory only: one byte count per item of `paths`, never written to JSON.
  std::vector<Bytes> item_sizes;
  static constexpr void fields(auto& r, auto&& f) {
    f("key", r.key);
    f("label", r.label);
    f("description", r.description);
    f("size", r.size);
    f("count", r.count);
    f("safe", r.safe);
    f("paths", r.paths);
    // A tag stands where the other calls pass a key. The member stays in the list, yet f can see
    // from its first argument that it is not meant for JSON; a string here would give it a key
    // like the rest.
    f(memory_only, r.item_sizes);
  }
};

struct CleanupScan {
  Bytes total{};
  std::vector<JunkCategory> categories;
  static constexpr void fields(auto& r, auto&& f) {
    f("total", r.total);
    f("categories", r.categories);
  }
};

// Both amounts are stored, not computed from files. Code that takes a file out of the group must
// bring them up to date itself.
struct DuplicateGroup {
  Bytes size{};
  Bytes wasted{};
  std::vector<FileItem> files;
  static constexpr void fields(auto& r, auto&& f) {
    f("size", r.size);
    f("wasted", r.wasted);
    f("files", r.files);
  }
};

struct GroupScan {
  std::string root;
  std::vector<DuplicateGroup> groups;
  static constexpr void fields(auto& r, auto&& f) {
    f("root", r.root);
    f("groups", r.groups);
  }
};

struct SmartCareReport {
  std::uint64_t deleted{};
  std::uint64_t moved{};
  std::uint64_t failed{};
  Bytes freed{};
  static constexpr void fields(auto& r, auto&& f) {
    f("deleted", r.deleted);
    f("moved", r.moved);
    f("failed", r.failed);
    f("freed", r.freed);
  }
};

struct ReclaimableSummary {
  Bytes junk{};
  Bytes trash{};
  std::uint64_t snapshots{};  // a number of snapshots, not bytes
  Bytes total{};
  Bytes free{};
  Bytes disk_total{};
  static constexpr void fields(auto& r, auto&& f) {
    f("junk", r.junk);
    f("trash", r.trash);
    f("snapshots", r.snapshots);
    f("total", r.total);
    f("free", r.free);
    f("disk_total", r.disk_total);
  }
};

// A default record has available false and a count of 0. A bin that was read and found empty has
// the same count, so available must be set to true to tell the two apart.
struct TrashInfo {
  bool available{false};
  Bytes size{};
  std::uint64_t count{};
  static constexpr void fields(auto& r, auto&& f) {
    f("available", r.available);
    f("size", r.size);
    f("count", r.count);
  }
};

struct TrashItem {
  std::string name;
  std::string path;
  Bytes size{};
  std::string location;
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("path", r.path);
    f("size", r.size);
    f("location", r.location);
  }
};

// Repeats the members of RemovalEntry without deriving from it, so the two can change
// independently, and turning an entry into a view means copying its five members one by one. A
// view is not recoverable until that flag is set.
struct RemovalView {
  std::string original;
  std::string trashed;
  std::string name;
  Bytes size{};
  UnixSeconds ts{};
  bool recoverable{false};
  std::string reason;
  static constexpr void fields(auto& r, auto&& f) {
    f("original", r.original);
    f("trashed", r.trashed);
    f("name", r.name);
    f("size", r.size);
    f("ts", r.ts);
    f("recoverable", r.recoverable);
    f("reason", r.reason);
  }
};

struct CleanupEvent {
  // Unix time counts seconds from the start of 1970 in UTC. Code that expects milliseconds has to
  // multiply by 1000, as 1,000 seconds are 1,000,000 milliseconds.
  UnixSeconds ts{};
  Bytes bytes{};
  static constexpr void fields(auto& r, auto&& f) {
    f("ts", r.ts);
    f("bytes", r.bytes);
  }
};

struct RemovalEntry {
  std::string original;
  std::string trashed;
  std::string name;
  Bytes size{};
  UnixSeconds ts{};
  static constexpr void fields(auto& r, auto&& f) {
    f("original", r.original);
    f("trashed", r.trashed);
    f("name", r.name);
    f("size", r.size);
    f("ts", r.ts);
  }
};

struct CommonDir {
  std::string name;
  std::string path;
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("path", r.path);
  }
};

struct IosBackup {
  std::string path;
  std::string device;
  // The time is kept as text, so comparing two of these compares characters. That gives the order
  // in time only if the format puts the largest unit first with fixed widths.
  std::string last_backup;
  Bytes size{};
  bool encrypted{false};
  static constexpr void fields(auto& r, auto&& f) {
    f("path", r.path);
    f("device", r.device);
    f("last_backup", r.last_backup);
    f("size", r.size);
    f("encrypted", r.encrypted);
  }
};

struct Simulator {
  std::string udid;
  std::string name;
  std::string os;
  std::string state;
  Bytes size{};
  std::string last_booted;
  bool available{false};
  static constexpr void fields(auto& r, auto&& f) {
    f("udid", r.udid);
    f("name", r.name);
    f("os", r.os);
    f("state", r.state);
    f("size", r.size);
    f("last_booted", r.last_booted);
    f("available", r.available);
  }
};

struct DevJunkItem {
  std::string path;
  std::string kind;
  Bytes size{};
  static constexpr void fields(auto& r, auto&& f) {
    f("path", r.path);
    f("kind", r.kind);
    f("size", r.size);
  }
};

struct MailAttachments {
  Bytes total{};
  std::uint64_t count{};
  std::vector<FileItem> files;
  static constexpr void fields(auto& r, auto&& f) {
    f("total", r.total);
    f("count", r.count);
    f("files", r.files);
  }
};

struct FolderEntry {
  std::string name;
  std::string path;
  Bytes size{};
  bool is_dir{false};
  std::string kept;  // why a move to the Recycle Bin leaves it where it is; "" when it would not
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("path", r.path);
    f("size", r.size);
    f("is_dir", r.is_dir);
    f("kept", r.kept);
  }
};

struct FolderView {
  std::string current;
  // Starts without a value, which is not the same as an empty path: an unset parent can be told
  // from one that was set to "".
  std::optional<std::string> parent;
  Bytes total{};
  std::vector<FolderEntry> entries;
  static constexpr void fields(auto& r, auto&& f) {
    f("current", r.current);
    f("parent", r.parent);
    f("total", r.total);
    f("entries", r.entries);
  }
};

struct MemoryStatus {
  Bytes total{};
  Bytes used{};
  Bytes free{};
  Bytes swap_used{};
  std::string pressure;
  // Separates a reading from a record that was never filled, in which the amounts are all at their
  // defaults. It has to be set together with them.
  bool ok{false};
  static constexpr void fields(auto& r, auto&& f) {
    f("total", r.total);
    f("used", r.used);
    f("free", r.free);
    f("swap_used", r.swap_used);
    f("pressure", r.pressure);
    f("ok", r.ok);
  }
};

struct DiskUsage {
  Bytes total{};
  Bytes free{};
  Bytes used{};
  // Holds 0 to 255, so the sum has to be done in a wider type: 250 * 100 / 1000 gives 25, but 250
  // * 100 would not fit in eight bits. A total of 0 needs its own case before the division, and a
  // result of 300 would be stored as 44.
  std::uint8_t percent{};
  static constexpr void fields(auto& r, auto&& f) {
    f("total", r.total);
    f("free", r.free);
    f("used", r.used);
    f("percent", r.percent);
  }
};

struct ProcessEntry {
  std::string name;
  std::string icon;
  float cpu{};
  Bytes mem{};
  // One entry can stand for several processes: the name, cpu and mem are single values while this
  // is a list. Ending the entry means going through all of these ids, and the one flag below
  // answers for the whole list.
  std::vector<std::uint32_t> pids;
  // The user may end these processes: this session's own, none of Windows' own.
  bool can_quit{};
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("icon", r.icon);
    f("cpu", r.cpu);
    f("mem", r.mem);
    f("pids", r.pids);
    f("can_quit", r.can_quit);
  }
};

struct SystemMonitor {
  float cpu{};
  Bytes mem_used{};
  Bytes mem_total{};
  std::vector<ProcessEntry> procs;
  static constexpr void fields(auto& r, auto&& f) {
    f("cpu", r.cpu);
    f("mem_used", r.mem_used);
    f("mem_total", r.mem_total);
    f("procs", r.procs);
  }
};

struct FocusState {
  float cpu{};
  Bytes mem_used{};
  Bytes mem_total{};
  std::vector<ProcessEntry> apps;
  static constexpr void fields(auto& r, auto&& f) {
    f("cpu", r.cpu);
    f("mem_used", r.mem_used);
    f("mem_total", r.mem_total);
    f("apps", r.apps);
  }
};

struct TopProcess {
  std::string name;
  std::string pid;
  // Text for both lists, the one for cpu and the one for mem. As text "9.5" sorts after "10.2", so
  // the ranking has to be done on numbers before they are put here.
  std::string value;
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("pid", r.pid);
    f("value", r.value);
  }
};

struct TopProcesses {
  std::vector<TopProcess> cpu;
  std::vector<TopProcess> mem;
  static constexpr void fields(auto& r, auto&& f) {
    f("cpu", r.cpu);
    f("mem", r.mem);
  }
};

// Nothing here carries hours over into days. An uptime of 50 hours has to be split into 2 days and
// 2 hours by the code that fills the record.
struct UptimeInfo {
  std::uint64_t days{};
  std::uint64_t hours{};
  bool ok{false};
  static constexpr void fields(auto& r, auto&& f) {
    f("days", r.days);
    f("hours", r.hours);
    f("ok", r.ok);
  }
};

struct HealthFactor {
  std::string key;
  std::string label;
  std::string status;
  std::string detail;
  std::string go;
  static constexpr void fields(auto& r, auto&& f) {
    f("key", r.key);
    f("label", r.label);
    f("status", r.status);
    f("detail", r.detail);
    f("go", r.go);
  }
};

struct HealthScore {
  // Unsigned and eight bits wide, so deductions should be worked out in a signed type and limited
  // before they are stored: 10 minus 20 would end up as 246, a very high score instead of a very
  // low one.
  std::uint8_t score{};
  std::string grade;
  std::vector<HealthFactor> factors;
  static constexpr void fields(auto& r, auto&& f) {
    f("score", r.score);
    f("grade", r.grade);
    f("factors", r.factors);
  }
};

struct StorageCategory {
  std::string key;
  std::string label;
  Bytes size{};
  std::string action;
  std::string hint;
  static constexpr void fields(auto& r, auto&& f) {
    f("key", r.key);
    f("label", r.label);
    f("size", r.size);
    f("action", r.action);
    f("hint", r.hint);
  }
};

struct StorageBreakdown {
  Bytes total{};
  Bytes free{};
  Bytes used{};
  std::vector<StorageCategory> categories;
  static constexpr void fields(auto& r, auto&& f) {
    f("total", r.total);
    f("free", r.free);
    f("used", r.used);
    f("categories", r.categories);
  }
};

struct AppEntry {
  std::string name;
  std::string path;
  Bytes size{};
  std::string bundle_id;
  std::string icon;
  std::string last_used;
  // Starts false, so an app whose last use could not be found is not called unused by default. The
  // text in last_used does not set this flag by itself.
  bool unused{false};
  std::string key;  // on Windows the uninstall key it was read from: root and sub-key name
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("path", r.path);
    f("size", r.size);
    f("bundle_id", r.bundle_id);
    f("icon", r.icon);
    f("last_used", r.last_used);
    f("unused", r.unused);
    f("key", r.key);
  }
};

// Has an id and an enabled state, which StartupItem lacks, so the two are not interchangeable: a
// list of StartupItem cannot show whether an entry is on.
struct StartupEntry {
  std::string name;
  std::string detail;
  std::string kind;
  std::string id;
  bool enabled{false};
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("detail", r.detail);
    f("kind", r.kind);
    f("id", r.id);
    f("enabled", r.enabled);
  }
};

struct StartupItem {
  std::string name;
  std::string path;
  std::string kind;
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("path", r.path);
    f("kind", r.kind);
  }
};

struct SoftwareUpdate {
  std::string name;
  std::string id;
  std::string current;
  std::string available;
  std::string manager;
  // Starts true while the flag below starts false, so an ordinary update needs neither of them
  // set. Code that meets a cut id has to clear this one, or the update would be offered under an
  // id that does not match.
  bool updatable = true;         // false: the id was cut short in winget's table
  bool include_unknown = false;  // listed only because the installed version is unknown
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("id", r.id);
    f("current", r.current);
    f("available", r.available);
    f("manager", r.manager);
    f("updatable", r.updatable);
    f("include_unknown", r.include_unknown);
  }
};

struct SystemItem {
  std::string name;
  std::string detail;
  std::string kind;
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("detail", r.detail);
    f("kind", r.kind);
  }
};

struct WinMaintStatus {
  bool supported{false};
  Bytes update_cache{};
  std::string note;
  static constexpr void fields(auto& r, auto&& f) {
    f("supported", r.supported);
    f("update_cache", r.update_cache);
    f("note", r.note);
  }
};

struct RegistryOrphan {
  std::string name;
  std::string publisher;
  std::string key;
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("publisher", r.publisher);
    f("key", r.key);
  }
};

struct CheckResult {
  std::string key;
  std::string label;
  std::string status;
  bool ok{false};
  std::string detail;
  static constexpr void fields(auto& r, auto&& f) {
    f("key", r.key);
    f("label", r.label);
    f("status", r.status);
    f("ok", r.ok);
    f("detail", r.detail);
  }
};

struct ThreatItem {
  std::string name;
  std::string location;
  std::string path;
  Bytes size{};
  // Testing the optional itself asks whether a value is there, not whether it is true: an item
  // known to be unsigned holds false and still passes if (signed_). Compare with true or false, or
  // check has_value() first.
  std::optional<bool> signed_;  // "signed" in JSON; none when not determined
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("location", r.location);
    f("path", r.path);
    f("size", r.size);
    f("signed", r.signed_);
  }
};

struct ExtensionFinding {
  std::string browser;
  std::string name;
  std::string id;
  std::string path;
  // Risk is text and flagged is a separate flag, with the reasons in a list of their own. The
  // record does not derive one from another, so the code that judges an extension has to fill them
  // consistently.
  std::string risk;
  std::vector<std::string> reasons;
  bool flagged{false};
  static constexpr void fields(auto& r, auto&& f) {
    f("browser", r.browser);
    f("name", r.name);
    f("id", r.id);
    f("path", r.path);
    f("risk", r.risk);
    f("reasons", r.reasons);
    f("flagged", r.flagged);
  }
};

struct MalwareStatus {
  std::string engine;
  bool available{false};
  bool realtime{false};
  std::string note;
  static constexpr void fields(auto& r, auto&& f) {
    f("engine", r.engine);
    f("available", r.available);
    f("realtime", r.realtime);
    f("note", r.note);
  }
};

struct MalwareFinding {
  std::string file;
  std::string threat;
  static constexpr void fields(auto& r, auto&& f) {
    f("file", r.file);
    f("threat", r.threat);
  }
};

struct AdblockStatus {
  // Independent of the count, which may be above 0 while this is false. Whether blocking is on
  // must be read from here.
  bool enabled{false};
  std::uint64_t count{};
  static constexpr void fields(auto& r, auto&& f) {
    f("enabled", r.enabled);
    f("count", r.count);
  }
};

struct AppPermissionEntry {
  std::string name;
  std::string path;
  std::vector<std::string> perms;
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("path", r.path);
    f("perms", r.perms);
  }
};

struct PermissionGrant {
  std::string client;
  std::string name;
  std::vector<std::string> services;
  bool sensitive{false};
  static constexpr void fields(auto& r, auto&& f) {
    f("client", r.client);
    f("name", r.name);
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
  // Kept as text, so an ordered comparison goes by characters and puts "443" before "80". Convert
  // it before sorting or testing a range.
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

struct PersistenceItem {
  std::string name;
  std::string path;
  std::string location;
  // Text, unlike the optional flag in ThreatItem, so it can name more than two outcomes, and an
  // empty string is what an unfilled record holds. It does not set suspicious by itself.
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
  // Unsigned, so the difference of two times has to be checked before it is stored. A file dated
  // later than now would give something like 3 minus 5, which wraps round to 18446744073709551614
  // days.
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
  // Signed, so a date in the future can show as a negative age: 3 minus 5 stays -2. Code that
  // compares ages has to expect values below 0.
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

}  // namespace tolvaris
