// Whole answers of nested records, byte for byte: the page and the history files read these texts,
// so a change in how records are written must leave every byte as it is.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "lib/json.h"
#include "cleanup/cleanup_scan.h"
#include "cleanup/histories.h"
#include "files/duplicate_groups.h"
#include "security/adware_audit.h"
#include "security/browser_extensions.h"
#include "security/inert_audits.h"
#include "system/folder_sizes.h"
#include "system/health_score.h"
#include "system/processes.h"

using namespace tolvaris;

namespace {

CleanupScan cleanup_sample() {
  CleanupScan s;
  // The largest 64-bit number is left unlike the sum of the categories' sizes. It shows that the
  // stored member is written as it stands, and that it does not pass through a double, which would
  // round it to 18446744073709551616.
  s.total = Bytes{18446744073709551615ull};
  // The quote, line break, tab, control byte 0x01 and backslash must come out escaped, while the
  // UTF-8 bytes of é and the long dash go out as they are. The closing list of item sizes, 4000
  // and 96, adds up to the 4096 that is written but has no key of its own.
  s.categories.push_back({"temp",
                          "Temp \"files\"",
                          "Line\none\ttab\x01",
                          Bytes{4096},
                          2,
                          true,
                          {"/h/AppData/Local/Temp/a b", "/h/caf\xc3\xa9/\xe2\x80\x94\\x"},
                          {Bytes{4000}, Bytes{96}}});
  // An empty text and empty lists must still be written, as "" and [], so a reader finds the same
  // keys in each category.
  s.categories.push_back({"logs", "Logs", "", Bytes{0}, 0, false, {}, {}});
  return s;
}

FolderView folder_sample() {
  FolderView v;
  v.current = "/h/Documents";
  v.parent = "/h";
  v.total = Bytes{12345};
  // The sizes add up to the view's total, 45 + 12300 = 12345. The last member is empty for one
  // entry and holds a reason for the other, and its key is written both times.
  v.entries = {{"a.txt", "/h/Documents/a.txt", Bytes{45}, false, ""},
               {"sub", "/h/Documents/sub", Bytes{12300}, true, "it is a protected folder"}};
  return v;
}

SystemMonitor monitor_sample() {
  SystemMonitor m;
  // A float holds 12.3 only nearly; widened to a double first, it would be written as
  // 12.300000190734863. The expected text is the shortest one that reads back as the same float.
  m.cpu = 12.3f;
  m.mem_used = Bytes{8589934592ull};
  m.mem_total = Bytes{17179869184ull};
  // The pid 4294967295 would turn into -1 in a signed 32-bit number. 1e13f must use the exponent
  // form 1e+13, and NaN, which JSON cannot express, becomes null. The last member, can_quit, is
  // not given here and is expected as false.
  m.procs = {{"chrome.exe", "", 0.0f, Bytes{1048576}, {4, 4294967295u}},
             {"idle", "data:image/png;base64,AA==", 1e13f, Bytes{0}, {}},
             {"odd", "", std::numeric_limits<float>::quiet_NaN(), Bytes{1}, {0}}};
  return m;
}

GroupScan groups_sample() {
  GroupScan g;
  g.root = "Desktop, Documents";
  // The second group has no files at all, to show that a nested empty list is written as [] and
  // not dropped.
  g.groups = {{Bytes{10},
               Bytes{10},
               {{"/h/Desktop/x.jpg", "x.jpg", Bytes{10}},
                {"/h/Documents/x.jpg", "x.jpg", Bytes{10}}}},
              {Bytes{0}, Bytes{0}, {}}};
  return g;
}

HealthScore health_sample() {
  // The score is a single byte, so a writer that took it for a character would give W where 87 is
  // expected.
  return {87,
          "Good",
          {{"disk", "Disk", "ok", "Plenty of room", "storage"},
           {"junk", "Junk", "warn", "1.2 GB", "cleanup"}}};
}

std::vector<ExtensionFinding> extensions_sample() {
  return {{"Edge",
           "Helper",
           "abcdef",
           "/h/ext/abcdef",
           "high",
           {"Reads all sites", "Unknown maker"},
           true},
          {"Chrome", "Plain", "x", "/h/ext/x", "low", {}, false}};
}

std::vector<ThreatItem> threats_sample() {
  // The last member is optional: without a value it must be written as null, which keeps "not
  // known" apart from false.
  return {{"Toolbar", "Startup", "/h/t", Bytes{7}, std::nullopt},
          {"Signed", "Apps", "/h/s", Bytes{0}, true}};
}

std::vector<QuarantineItem> quarantine_sample() {
  // An age of -1 must keep its sign; written through an unsigned type it would become a huge
  // positive number.
  return {{"setup.exe", "/h/Downloads/setup.exe", "Installer", true, "web", -1}};
}

std::vector<RemovalEntry> removals_sample() {
  // The second entry has an empty name and a zero size and moment, which must be written like
  // other values and not left out.
  return {{"/h/a", "/h/.trash/a", "a", Bytes{3}, UnixSeconds{1700000000}},
          {"/", "/t", "", Bytes{0}, UnixSeconds{0}}};
}

std::vector<CleanupEvent> cleanups_sample() {
  return {{UnixSeconds{1700000000}, Bytes{4096}}, {UnixSeconds{0}, Bytes{0}}};
}

}  // namespace

TEST(RecordJson, NestedRecordsWriteTheSameBytesAsBefore) {
  struct Case {
    const char* what;
    std::string written;
    const char* expected;
  };
  // In the raw strings a backslash stands for itself, so the expected texts show the escapes just
  // as they are written out. Neighbouring pieces join into one text with nothing between them, so
  // a line split adds no byte.
  const Case cases[] = {
      {"CleanupScan: item sizes stay in memory, texts escaped, empty lists",
       to_json_text(cleanup_sample()),
       R"({"total":18446744073709551615,"categories":[{"key":"temp","label":"Temp \"files\"",)"
       R"("description":"Line\none\ttab\u0001","size":4096,"count":2,"safe":true,)"
       R"("paths":["/h/AppData/Local/Temp/a b","/h/café/—\\x"]},{"key":"logs","label":"Logs",)"
       R"("description":"","size":0,"count":0,"safe":false,"paths":[]}]})"},
      {"FolderView with a parent and nested entries", to_json_text(folder_sample()),
       R"({"current":"/h/Documents","parent":"/h","total":12345,"entries":[{"name":"a.txt",)"
       R"("path":"/h/Documents/a.txt","size":45,"is_dir":false,"kept":""},{"name":"sub",)"
       R"("path":"/h/Documents/sub","size":12300,"is_dir":true,"kept":"it is a protected folder"}]})"},
      {"SystemMonitor: shortest floats, NaN as null, u32 pids", to_json_text(monitor_sample()),
       R"({"cpu":12.3,"mem_used":8589934592,"mem_total":17179869184,)"
       R"("procs":[{"name":"chrome.exe","icon":"","cpu":0.0,"mem":1048576,"pids":[4,)"
       R"(4294967295],"can_quit":false},{"name":"idle","icon":"data:image/png;base64,AA==",)"
       R"("cpu":1e+13,"mem":0,"pids":[],"can_quit":false},{"name":"odd","icon":"","cpu":null,)"
       R"("mem":1,"pids":[0],"can_quit":false}]})"},
      {"GroupScan with duplicate groups of file items", to_json_text(groups_sample()),
       R"({"root":"Desktop, Documents","groups":[{"size":10,"wasted":10,)"
       R"("files":[{"path":"/h/Desktop/x.jpg","name":"x.jpg","size":10},)"
       R"({"path":"/h/Documents/x.jpg","name":"x.jpg","size":10}]},{"size":0,"wasted":0,)"
       R"("files":[]}]})"},
      {"HealthScore: u8 score and factors", to_json_text(health_sample()),
       R"({"score":87,"grade":"Good","factors":[{"key":"disk","label":"Disk","status":"ok",)"
       R"("detail":"Plenty of room","go":"storage"},{"key":"junk","label":"Junk",)"
       R"("status":"warn","detail":"1.2 GB","go":"cleanup"}]})"},
      {"ExtensionFinding list: reasons full and empty", to_json_text(extensions_sample()),
       R"([{"browser":"Edge","name":"Helper","id":"abcdef","path":"/h/ext/abcdef",)"
       R"("risk":"high","reasons":["Reads all sites","Unknown maker"],"flagged":true},)"
       R"({"browser":"Chrome","name":"Plain","id":"x","path":"/h/ext/x","risk":"low",)"
       R"("reasons":[],"flagged":false}])"},
      {"ThreatItem list: signed unknown and known", to_json_text(threats_sample()),
       R"([{"name":"Toolbar","location":"Startup","path":"/h/t","size":7,"signed":null},)"
       R"({"name":"Signed","location":"Apps","path":"/h/s","size":0,"signed":true}])"},
      {"QuarantineItem list: the one signed field", to_json_text(quarantine_sample()),
       R"([{"name":"setup.exe","path":"/h/Downloads/setup.exe","kind":"Installer",)"
       R"("risky":true,"from":"web","age_days":-1}])"},
      {"removals.json text", to_json_text(removals_sample()),
       R"([{"original":"/h/a","trashed":"/h/.trash/a","name":"a","size":3,"ts":1700000000},)"
       R"({"original":"/","trashed":"/t","name":"","size":0,"ts":0}])"},
      {"cleanups.json text", to_json_text(cleanups_sample()),
       R"([{"ts":1700000000,"bytes":4096},{"ts":0,"bytes":0}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One side is a std::string, so the contents are compared and not the pointers. EXPECT lets
    // the remaining cases run after a mismatch, and the trace names the one that failed.
    EXPECT_EQ(c.written, c.expected);
  }
}
