// Every record writes exactly the keys the page and the history files read, in their order, each
// under its own member's value; the history records read back member by member.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

// Every header that declares a record, so that each one's row below is checked.
#include "cleanup/cleanup_scan.h"
#include "cleanup/dev_junk.h"
#include "cleanup/histories.h"
#include "cleanup/junk_catalogue.h"
#include "cleanup/reclaimable.h"
#include "cleanup/recycle_bin.h"
#include "cleanup/removal.h"
#include "cleanup/smart_care.h"
#include "commands/app_info.h"
#include "commands/quick_commands.h"
#include "files/common_dirs.h"
#include "files/device_backups.h"
#include "files/duplicate_groups.h"
#include "files/mail_attachments.h"
#include "files/scan_result.h"
#include "files/simulators.h"
#include "files/thumbnails.h"
#include "lib/file_item.h"
#include "lib/json.h"
#include "lib/scan_state.h"
#include "lib/system_item.h"
#include "security/adware_audit.h"
#include "security/browser_extensions.h"
#include "security/defender.h"
#include "security/hosts_adblock.h"
#include "security/inert_audits.h"
#include "security/security_checkup.h"
#include "system/apps.h"
#include "system/disk.h"
#include "system/folder_sizes.h"
#include "system/health_score.h"
#include "system/maintenance_tools.h"
#include "system/memory.h"
#include "system/processes.h"
#include "system/registry_orphans.h"
#include "system/startup_entries.h"
#include "system/storage_breakdown.h"
#include "system/updates.h"
#include "system/uptime.h"

using namespace tolvaris;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// One line of the table: the record's name, the keys it should write in order, and the text it did
// write. The name is looked up among the structs found in the headers, so it must be spelled as
// declared there.
struct Row {
  const char* record;
  std::vector<std::string> keys;
  std::string written;
};

// The type R comes from the sample value while the name is plain text, so the two have to be kept
// matching by hand when a row is added. The sample is turned into text right here, and the row
// does not keep the record itself.
template <class R>
Row row(const char* record, std::vector<std::string> keys, const R& r) {
  return {record, std::move(keys), to_json_text(r)};
}

// The top-level object's keys in the order written, repeats included.
std::vector<std::string> written_keys(const std::string& text) {
  std::vector<std::string> keys;
  // A parsed json object sorts its keys and keeps one value for each, so both the order and any
  // repeat would be lost. The callback is told of each key as the parser reaches it, before that
  // happens.
  json::parser_callback_t cb = [&](int depth, json::parse_event_t ev, json& parsed) {
    // Depth 1 is the inside of the outermost object. Keys of nested records come at a greater
    // depth: for a GroupScan holding groups, root and groups are taken, but not the size inside a
    // group.
    if (ev == json::parse_event_t::key && depth == 1) keys.push_back(parsed.get<std::string>());
    // Answering true keeps the value just read; false would make the parser drop it.
    return true;
  };
  // The parse is run for its callback alone. Text that is not valid JSON makes it throw, which
  // fails the test that asked.
  json whole = json::parse(text, cb);
  (void)whole;
  return keys;
}

// Field number i (counting from 1) of every row holds i in its own type: the text "i", the
// number i (-i when signed), true for odd i, a list of one such element, or a list of i records.
// A key that writes another member's value breaks the pattern.
void expect_each_key_holds_its_member(const std::string& text) {
  // The ordered form is needed because the position of a key is what gives its expected value; the
  // plain json type would hand the keys out alphabetically.
  const ordered_json object = ordered_json::parse(text);
  int i = 0;
  for (const auto& [key, v] : object.items()) {
    ++i;
    SCOPED_TRACE(key);
    const std::string number = std::to_string(i);
    // An empty list, or one that starts with an object, is taken for a list of records and judged
    // by its length. The sixth key of ScanResult, categories, must hold 6 of them. An empty list
    // fails here, as i is at least 1.
    if (v.is_array() && (v.empty() || v.front().is_object())) {
      EXPECT_EQ(v.size(), static_cast<std::size_t>(i));
      continue;
    }
    // A list of one plain value is judged by that value: the paths of JunkCategory are its seventh
    // key and hold the text "7". A longer plain list is not unwrapped and ends in the failure
    // below.
    const ordered_json& scalar = v.is_array() && v.size() == 1 ? v.front() : v;
    if (scalar.is_string()) {
      EXPECT_EQ(scalar.get<std::string>(), number);
    } else if (scalar.is_boolean()) {
      // A flag can only tell odd places from even ones, which is enough to catch two neighbours
      // that swap values: at places 3 and 4 they must read true and false.
      EXPECT_EQ(scalar.get<bool>(), i % 2 == 1);
    } else if (scalar.is_number()) {
      // Going through double lets one check serve whole numbers and floats, and the absolute value
      // lets age_days, the sixth key of QuarantineItem, hold -6.
      EXPECT_EQ(std::abs(scalar.get<double>()), i);
    } else {
      // Null, a nested single object, or a plain list with more than one element lands here, since
      // the numbering has no form for them. A record with such a field needs a rule of its own
      // above.
      ADD_FAILURE() << "unexpected value " << v.dump();
    }
  }
}

// Stand-ins whose field lists break the rule in one way each.
struct Complete {
  std::uint64_t a{};
  std::string b;
  std::vector<std::uint64_t> c;
  // Taking r by auto& lets the same list work on const and on changeable records. The function
  // hands each key and its member to f, in the order of the calls.
  static constexpr void fields(auto& r, auto&& f) {
    f("a", r.a);
    // The marker takes the place of a key: the member counts as listed, so the check for
    // completeness passes, but nothing is written for it.
    f(memory_only, r.b);
    f("c", r.c);
  }
};
// Without a check, a member that is not listed would just be missing from the text, with no error
// to show for it.
struct LeavesOneOut {
  std::uint64_t a{};
  std::uint64_t b{};
  static constexpr void fields(auto& r, auto&& f) { f("a", r.a); }
};
// The keys look complete here and there are as many calls as members, yet both pass a. Counting
// the calls would not be enough to notice that b is missing.
struct ListsOneTwice {
  std::uint64_t a{};
  std::uint64_t b{};
  static constexpr void fields(auto& r, auto&& f) {
    f("a", r.a);
    f("b", r.a);
  }
};
// Each key goes with its own member and none is missing; the order alone differs from the
// declaration.
struct OutOfOrder {
  std::uint64_t a{};
  std::uint64_t b{};
  static constexpr void fields(auto& r, auto&& f) {
    f("b", r.b);
    f("a", r.a);
  }
};

// One row per record that writes keys; the array records are tested with their features.
std::vector<Row> key_rows() {
  // The samples are filled in the order the members are declared, each with the number of its key.
  // ScanProgress{1, 2, Milliseconds{3}} must write 1, 2 and 3; if done and total were swapped in
  // the field list, the first key would hold 2. The Bytes{8} that ends JunkCategory belongs to a
  // member that is not written, so it has no key in its row.
  return {
      row("ScanProgress", {"done", "total", "elapsed_ms"}, ScanProgress{1, 2, Milliseconds{3}}),
      row("AppInfo", {"version", "os"}, AppInfo{"1", "2"}),
      row("AccessStatus", {"full_disk", "relevant"}, AccessStatus{true, false}),
      row("FileItem", {"path", "name", "size"}, FileItem{"1", "2", Bytes{3}}),
      row("ScanResult", {"root", "total_size", "file_count", "dir_count", "by_type", "categories"},
          ScanResult{"1", Bytes{2}, 3, 4, std::vector<TypeStat>(5), std::vector<ScanCategory>(6)}),
      row("TypeStat", {"ext", "size", "count"}, TypeStat{"1", Bytes{2}, 3}),
      row("ScanCategory", {"key", "label", "size", "count", "files"},
          ScanCategory{"1", "2", Bytes{3}, 4, std::vector<FileItem>(5)}),
      row("CleanupScan", {"total", "categories"},
          CleanupScan{Bytes{1}, std::vector<JunkCategory>(2)}),
      row("JunkCategory", {"key", "label", "description", "size", "count", "safe", "paths"},
          JunkCategory{"1", "2", "3", Bytes{4}, 5, false, {"7"}, {Bytes{8}}}),
      row("DuplicateGroup", {"size", "wasted", "files"},
          DuplicateGroup{Bytes{1}, Bytes{2}, std::vector<FileItem>(3)}),
      row("GroupScan", {"root", "groups"}, GroupScan{"1", std::vector<DuplicateGroup>(2)}),
      row("SmartCareReport", {"deleted", "moved", "failed", "freed"},
          SmartCareReport{1, 2, 3, Bytes{4}}),
      row("ReclaimableSummary", {"junk", "trash", "snapshots", "total", "free", "disk_total"},
          ReclaimableSummary{Bytes{1}, Bytes{2}, 3, Bytes{4}, Bytes{5}, Bytes{6}}),
      row("TrashInfo", {"available", "size", "count"}, TrashInfo{true, Bytes{2}, 3}),
      row("TrashItem", {"name", "path", "size", "location"}, TrashItem{"1", "2", Bytes{3}, "4"}),
      row("RemovalView", {"original", "trashed", "name", "size", "ts", "recoverable", "reason"},
          RemovalView{"1", "2", "3", Bytes{4}, UnixSeconds{5}, false, "7"}),
      row("CleanupEvent", {"ts", "bytes"}, CleanupEvent{UnixSeconds{1}, Bytes{2}}),
      row("RemovalEntry", {"original", "trashed", "name", "size", "ts"},
          RemovalEntry{"1", "2", "3", Bytes{4}, UnixSeconds{5}}),
      row("CommonDir", {"name", "path"}, CommonDir{"1", "2"}),
      row("IosBackup", {"path", "device", "last_backup", "size", "encrypted"},
          IosBackup{"1", "2", "3", Bytes{4}, true}),
      row("Simulator", {"udid", "name", "os", "state", "size", "last_booted", "available"},
          Simulator{"1", "2", "3", "4", Bytes{5}, "6", true}),
      row("DevJunkItem", {"path", "kind", "size"}, DevJunkItem{"1", "2", Bytes{3}}),
      row("MailAttachments", {"total", "count", "files"},
          MailAttachments{Bytes{1}, 2, std::vector<FileItem>(3)}),
      row("FolderView", {"current", "parent", "total", "entries"},
          FolderView{"1", "2", Bytes{3}, std::vector<FolderEntry>(4)}),
      row("FolderEntry", {"name", "path", "size", "is_dir", "kept"},
          FolderEntry{"1", "2", Bytes{3}, false, "5"}),
      row("MemoryStatus", {"total", "used", "free", "swap_used", "pressure", "ok"},
          MemoryStatus{Bytes{1}, Bytes{2}, Bytes{3}, Bytes{4}, "5", false}),
      row("DiskUsage", {"total", "free", "used", "percent"},
          DiskUsage{Bytes{1}, Bytes{2}, Bytes{3}, 4}),
      row("SystemMonitor", {"cpu", "mem_used", "mem_total", "procs"},
          SystemMonitor{1.0f, Bytes{2}, Bytes{3}, std::vector<ProcessEntry>(4)}),
      row("FocusState", {"cpu", "mem_used", "mem_total", "apps"},
          FocusState{1.0f, Bytes{2}, Bytes{3}, std::vector<ProcessEntry>(4)}),
      row("ProcessEntry", {"name", "icon", "cpu", "mem", "pids", "can_quit"},
          ProcessEntry{"1", "2", 3.0f, Bytes{4}, {5}, false}),
      row("TopProcesses", {"cpu", "mem"},
          TopProcesses{std::vector<TopProcess>(1), std::vector<TopProcess>(2)}),
      row("TopProcess", {"name", "pid", "value"}, TopProcess{"1", "2", "3"}),
      row("UptimeInfo", {"days", "hours", "ok"}, UptimeInfo{1, 2, true}),
      row("HealthScore", {"score", "grade", "factors"},
          HealthScore{1, "2", std::vector<HealthFactor>(3)}),
      row("HealthFactor", {"key", "label", "status", "detail", "go"},
          HealthFactor{"1", "2", "3", "4", "5"}),
      row("StorageBreakdown", {"total", "free", "used", "categories"},
          StorageBreakdown{Bytes{1}, Bytes{2}, Bytes{3}, std::vector<StorageCategory>(4)}),
      row("StorageCategory", {"key", "label", "size", "action", "hint"},
          StorageCategory{"1", "2", Bytes{3}, "4", "5"}),
      row("AppEntry", {"name", "path", "size", "bundle_id", "icon", "last_used", "unused", "key"},
          AppEntry{"1", "2", Bytes{3}, "4", "5", "6", true, "8"}),
      row("StartupEntry", {"name", "detail", "kind", "id", "enabled"},
          StartupEntry{"1", "2", "3", "4", true}),
      row("StartupItem", {"name", "path", "kind"}, StartupItem{"1", "2", "3"}),
      row("SoftwareUpdate",
          {"name", "id", "current", "available", "manager", "updatable", "include_unknown"},
          SoftwareUpdate{"1", "2", "3", "4", "5", false, true}),
      row("SystemItem", {"name", "detail", "kind"}, SystemItem{"1", "2", "3"}),
      row("WinMaintStatus", {"supported", "update_cache", "note"},
          WinMaintStatus{true, Bytes{2}, "3"}),
      row("RegistryOrphan", {"name", "publisher", "key"}, RegistryOrphan{"1", "2", "3"}),
      row("CheckResult", {"key", "label", "status", "ok", "detail"},
          CheckResult{"1", "2", "3", false, "5"}),
      row("ThreatItem", {"name", "location", "path", "size", "signed"},
          ThreatItem{"1", "2", "3", Bytes{4}, true}),
      row("ExtensionFinding", {"browser", "name", "id", "path", "risk", "reasons", "flagged"},
          ExtensionFinding{"1", "2", "3", "4", "5", {"6"}, true}),
      row("MalwareStatus", {"engine", "available", "realtime", "note"},
          MalwareStatus{"1", false, true, "4"}),
      row("MalwareFinding", {"file", "threat"}, MalwareFinding{"1", "2"}),
      row("AdblockStatus", {"enabled", "count"}, AdblockStatus{true, 2}),
      row("AppPermissionEntry", {"name", "path", "perms"}, AppPermissionEntry{"1", "2", {"3"}}),
      row("PermissionGrant", {"client", "name", "services", "sensitive"},
          PermissionGrant{"1", "2", {"3"}, false}),
      row("FlaggedApp", {"name", "path", "reason"}, FlaggedApp{"1", "2", "3"}),
      row("NetworkListener", {"name", "port", "pid", "service", "exposed", "risky"},
          NetworkListener{"1", "2", "3", "4", true, false}),
      row("PersistenceItem", {"name", "path", "location", "signing", "program", "suspicious"},
          PersistenceItem{"1", "2", "3", "4", "5", false}),
      row("ScriptPersistenceItem", {"source", "detail", "path", "suspicious"},
          ScriptPersistenceItem{"1", "2", "3", false}),
      row("DownloadItem", {"name", "path", "source", "origin", "size", "kind", "risky", "days"},
          DownloadItem{"1", "2", "3", "4", Bytes{5}, "6", true, 8}),
      row("QuarantineItem", {"name", "path", "kind", "risky", "from", "age_days"},
          QuarantineItem{"1", "2", "3", false, "5", -6}),
  };
}

// The records declared in the headers under src/: each struct whose fields() lists its members,
// split into those written as objects and those written as arrays.
struct DeclaredRecords {
  std::set<std::string> objects;
  std::set<std::string> arrays;
};
// The headers are read as text, line by line, so the result depends on their layout: a struct's
// opening and each marker must stand on one line, spelled exactly as searched for below.
DeclaredRecords declared_records() {
  namespace fs = std::filesystem;
  // Matches an opening such as "struct FileItem {" at any indent and captures the name. A struct
  // with a base class, or with its brace on the next line, does not match.
  const std::regex opens_struct(R"(^\s*struct (\w+) \{)");
  DeclaredRecords found;
  // The folder comes from a macro set by the build. If it does not exist the iterator throws, so a
  // wrong path fails the test instead of giving an empty result.
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(TOLVARIS_SOURCE_DIR))) {
    if (!entry.is_regular_file() || entry.path().extension() != ".h") continue;
    std::ifstream in(entry.path());
    // Declared inside the loop, so the last struct of one header cannot be credited with a marker
    // from the next.
    std::string line, current;
    while (std::getline(in, line)) {
      if (line.find_first_not_of(' ') == line.find("//")) continue;  // a comment's example
      std::smatch m;
      // The name stays current until another struct opens, as closing braces are not followed. A
      // struct nested ahead of a record's fields() would therefore take that record's place.
      if (std::regex_search(line, m, opens_struct)) current = m[1];
      if (line.find("static constexpr void fields(") != std::string::npos)
        found.objects.insert(current);
      // This marker is noted apart from fields(), because a record written as an array can have
      // both lines and so be in both sets at this point.
      if (line.find("static constexpr bool as_array = true;") != std::string::npos)
        found.arrays.insert(current);
    }
  }
  // Array records have no keys to compare, so they must not ask for a row. Erasing a name that is
  // not in the set does nothing.
  for (const auto& name : found.arrays) found.objects.erase(name);
  return found;
}

}  // namespace

TEST(RecordKeys, EveryRecordWritesItsKeysInTableOrderEachWithItsOwnValue) {
  // EXPECT is used throughout the loop, so one run reports each record that is wrong. The traces
  // add its name and its full text to a failure.
  for (const auto& r : key_rows()) {
    SCOPED_TRACE(r.record);
    SCOPED_TRACE(r.written);
    auto keys = written_keys(r.written);
    EXPECT_EQ(keys, r.keys);
    // A set drops repeats, so it comes out smaller than the list if a key was written twice. The
    // comparison above would let that pass if the table held the same repeat.
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size())
        << "a repeated key";
    expect_each_key_holds_its_member(r.written);
  }
}

// Records sit in their features' headers, so a new one is easy to miss here.
TEST(RecordKeys, EveryRecordDeclaredUnderSrcHasARow) {
  const DeclaredRecords declared = declared_records();
  // An empty set would mean that the marker for array records is no longer recognised, in which
  // case those records would be taken for objects and asked for rows.
  EXPECT_FALSE(declared.arrays.empty());
  std::set<std::string> rows;
  for (const auto& r : key_rows()) rows.insert(r.record);
  for (const auto& name : declared.objects)
    EXPECT_TRUE(rows.contains(name)) << "a record without a row: " << name;
  // The other direction finds rows left behind after a record was renamed, removed or turned into
  // one written as an array.
  for (const auto& name : rows)
    EXPECT_TRUE(declared.objects.contains(name)) << "a row names no record under src/: " << name;
}

TEST(RecordKeys, AFieldListMustNameEveryMemberOnceInOrder) {
  // The check is called here as an ordinary function that answers true or false, so the broken
  // lists can be tried without stopping the build.
  EXPECT_TRUE(json_detail::lists_every_member_in_order<Complete>());
  // The text of b is not empty, so its absence comes from the marker and not from a missing value.
  // The list c is written as [2], straight after a.
  EXPECT_EQ(to_json_text(Complete{1, "never written", {2}}), R"({"a":1,"c":[2]})");
  EXPECT_FALSE(json_detail::lists_every_member_in_order<LeavesOneOut>());
  EXPECT_FALSE(json_detail::lists_every_member_in_order<ListsOneTwice>());
  EXPECT_FALSE(json_detail::lists_every_member_in_order<OutOfOrder>());
}

TEST(RecordKeys, HistoryRecordsReadBackMemberByMember) {
  // The backslash, quotes and accented letter must survive being escaped and read again. The
  // second entry is empty and zero in every member, and must come back as an entry, not be
  // skipped.
  const std::vector<RemovalEntry> removals = {{"C:\\o \"1\"", "t\u00e9", "n", Bytes{4},
                                               UnixSeconds{5}},
                                              {"", "", "", Bytes{0}, UnixSeconds{0}}};
  auto read = parse_removals(to_json_text(removals));
  ASSERT_EQ(read.size(), 2u);
  // Writing both sides again and comparing the texts covers each member that is written, without
  // needing an equality operator for the record.
  EXPECT_EQ(to_json_text(read), to_json_text(removals));

  // The list form gives the values in field order.
  auto listed = parse_removals(R"([["o","t","n",4,5]])");
  // ASSERT stops the test here, because listed[0] must not be touched when nothing was read.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].original, "o");
  EXPECT_EQ(listed[0].trashed, "t");
  EXPECT_EQ(listed[0].name, "n");
  EXPECT_EQ(listed[0].size, Bytes{4});
  EXPECT_EQ(listed[0].ts, UnixSeconds{5});

  // The largest 64-bit size has to come back digit for digit, which a reader that went through
  // double could not do.
  const std::vector<CleanupEvent> cleanups = {{UnixSeconds{1700000000},
                                               Bytes{18446744073709551615ull}},
                                              {UnixSeconds{0}, Bytes{7}}};
  EXPECT_EQ(to_json_text(parse_cleanups(to_json_text(cleanups))), to_json_text(cleanups));
}
