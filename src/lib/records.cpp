/*
 * Turns records into JSON objects on the writer passed in. Each overload opens an object, hands
 * over pairs of key and member, and closes it again, so the order of the calls is the order in
 * which the writer gets the keys. Nothing is returned and the record is only read; the result
 * builds up in the writer. A record that holds a list of other records passes the whole list to
 * one call, so the overload for the element type decides what each nested object looks like. The
 * keys are spelled out by hand, so renaming a member does not rename its key.
 */
#include "lib/records.h"

namespace tolvaris {

// The unit travels in the key: elapsed_ms is handed over as the Milliseconds value it is. Changing
// the member to seconds would need a new key too, or a reader would be wrong by a factor of 1000.
void write_json(JsonOut& j, const ScanProgress& r) {
  j.begin_object();
  j.field("done", r.done);
  j.field("total", r.total);
  j.field("elapsed_ms", r.elapsed_ms);
  j.end_object();
}

void write_json(JsonOut& j, const AppInfo& r) {
  j.begin_object();
  j.field("version", r.version);
  j.field("os", r.os);
  j.end_object();
}

void write_json(JsonOut& j, const AccessStatus& r) {
  j.begin_object();
  j.field("full_disk", r.full_disk);
  j.field("relevant", r.relevant);
  j.end_object();
}

void write_json(JsonOut& j, const FileItem& r) {
  j.begin_object();
  j.field("path", r.path);
  j.field("name", r.name);
  j.field("size", r.size);
  j.end_object();
}

void write_json(JsonOut& j, const TypeStat& r) {
  j.begin_object();
  j.field("ext", r.ext);
  j.field("size", r.size);
  j.field("count", r.count);
  j.end_object();
}

// The count comes from its own member and not from files.size(), and nothing here makes the two
// agree. A category with a count of 500 that holds 100 files goes out with exactly those figures,
// so a reader must not use one for the other.
void write_json(JsonOut& j, const ScanCategory& r) {
  j.begin_object();
  j.field("key", r.key);
  j.field("label", r.label);
  j.field("size", r.size);
  j.field("count", r.count);
  j.field("files", r.files);
  j.end_object();
}

// Nesting goes three levels deep on this path: the result holds categories, each category holds
// files, and each file is an object of its own. The totals are taken as stored and are not added
// up from the lists.
void write_json(JsonOut& j, const ScanResult& r) {
  j.begin_object();
  j.field("root", r.root);
  j.field("total_size", r.total_size);
  j.field("file_count", r.file_count);
  j.field("dir_count", r.dir_count);
  j.field("by_type", r.by_type);
  j.field("categories", r.categories);
  j.end_object();
}

// The per-item byte counts in item_sizes are left out on purpose, as that member lives in memory
// only. A reader gets the size of the whole category and its paths, but cannot tell how much a
// single path contributes.
void write_json(JsonOut& j, const JunkCategory& r) {
  j.begin_object();
  j.field("key", r.key);
  j.field("label", r.label);
  j.field("description", r.description);
  j.field("size", r.size);
  j.field("count", r.count);
  j.field("safe", r.safe);
  j.field("paths", r.paths);
  j.end_object();
}

void write_json(JsonOut& j, const CleanupScan& r) {
  j.begin_object();
  j.field("total", r.total);
  j.field("categories", r.categories);
  j.end_object();
}

void write_json(JsonOut& j, const DuplicateGroup& r) {
  j.begin_object();
  j.field("size", r.size);
  j.field("wasted", r.wasted);
  j.field("files", r.files);
  j.end_object();
}

// A scan without groups still hands over the groups key with an empty list, so no special case is
// needed here for an empty result.
void write_json(JsonOut& j, const GroupScan& r) {
  j.begin_object();
  j.field("root", r.root);
  j.field("groups", r.groups);
  j.end_object();
}

void write_json(JsonOut& j, const SmartCareReport& r) {
  j.begin_object();
  j.field("deleted", r.deleted);
  j.field("moved", r.moved);
  j.field("failed", r.failed);
  j.field("freed", r.freed);
  j.end_object();
}

// Five of these values are Bytes, but snapshots is a plain count. A reader that formats or sums
// all six alike would show 3 snapshots as 3 bytes.
void write_json(JsonOut& j, const ReclaimableSummary& r) {
  j.begin_object();
  j.field("junk", r.junk);
  j.field("trash", r.trash);
  j.field("snapshots", r.snapshots);
  j.field("total", r.total);
  j.field("free", r.free);
  j.field("disk_total", r.disk_total);
  j.end_object();
}

void write_json(JsonOut& j, const TrashInfo& r) {
  j.begin_object();
  j.field("available", r.available);
  j.field("size", r.size);
  j.field("count", r.count);
  j.end_object();
}

void write_json(JsonOut& j, const TrashItem& r) {
  j.begin_object();
  j.field("name", r.name);
  j.field("path", r.path);
  j.field("size", r.size);
  j.field("location", r.location);
  j.end_object();
}

// The first five keys match those of RemovalEntry in name and order, and two more follow. The
// overloads do not call each other, so a key added to one has to be added to the other by hand if
// both should have it.
void write_json(JsonOut& j, const RemovalView& r) {
  j.begin_object();
  j.field("original", r.original);
  j.field("trashed", r.trashed);
  j.field("name", r.name);
  j.field("size", r.size);
  j.field("ts", r.ts);
  j.field("recoverable", r.recoverable);
  j.field("reason", r.reason);
  j.end_object();
}

void write_json(JsonOut& j, const CleanupEvent& r) {
  j.begin_object();
  j.field("ts", r.ts);
  j.field("bytes", r.bytes);
  j.end_object();
}

void write_json(JsonOut& j, const RemovalEntry& r) {
  j.begin_object();
  j.field("original", r.original);
  j.field("trashed", r.trashed);
  j.field("name", r.name);
  j.field("size", r.size);
  j.field("ts", r.ts);
  j.end_object();
}

void write_json(JsonOut& j, const CommonDir& r) {
  j.begin_object();
  j.field("name", r.name);
  j.field("path", r.path);
  j.end_object();
}

void write_json(JsonOut& j, const IosBackup& r) {
  j.begin_object();
  j.field("path", r.path);
  j.field("device", r.device);
  j.field("last_backup", r.last_backup);
  j.field("size", r.size);
  j.field("encrypted", r.encrypted);
  j.end_object();
}

void write_json(JsonOut& j, const Simulator& r) {
  j.begin_object();
  j.field("udid", r.udid);
  j.field("name", r.name);
  j.field("os", r.os);
  j.field("state", r.state);
  j.field("size", r.size);
  j.field("last_booted", r.last_booted);
  j.field("available", r.available);
  j.end_object();
}

void write_json(JsonOut& j, const DevJunkItem& r) {
  j.begin_object();
  j.field("path", r.path);
  j.field("kind", r.kind);
  j.field("size", r.size);
  j.end_object();
}

void write_json(JsonOut& j, const MailAttachments& r) {
  j.begin_object();
  j.field("total", r.total);
  j.field("count", r.count);
  j.field("files", r.files);
  j.end_object();
}

void write_json(JsonOut& j, const FolderEntry& r) {
  j.begin_object();
  j.field("name", r.name);
  j.field("path", r.path);
  j.field("size", r.size);
  j.field("is_dir", r.is_dir);
  j.end_object();
}

// The optional parent is passed as it is, with or without a value, and field deals with the empty
// case. Unwrapping it here with *r.parent would be undefined behaviour whenever no parent is set.
void write_json(JsonOut& j, const FolderView& r) {
  j.begin_object();
  j.field("current", r.current);
  j.field("parent", r.parent);
  j.field("total", r.total);
  j.field("entries", r.entries);
  j.end_object();
}

void write_json(JsonOut& j, const MemoryStatus& r) {
  j.begin_object();
  j.field("total", r.total);
  j.field("used", r.used);
  j.field("free", r.free);
  j.field("swap_used", r.swap_used);
  j.field("pressure", r.pressure);
  j.field("ok", r.ok);
  j.end_object();
}

// The percentage is not worked out here. A record with total 1000 and used 250 whose percent was
// left untouched goes out with 0, not 25, so whoever fills the record must set all four.
void write_json(JsonOut& j, const DiskUsage& r) {
  j.begin_object();
  j.field("total", r.total);
  j.field("free", r.free);
  j.field("used", r.used);
  j.field("percent", r.percent);
  j.end_object();
}

void write_json(JsonOut& j, const ProcessEntry& r) {
  j.begin_object();
  j.field("name", r.name);
  j.field("icon", r.icon);
  j.field("cpu", r.cpu);
  j.field("mem", r.mem);
  j.field("pids", r.pids);
  j.end_object();
}

// The process list goes through the same ProcessEntry overload as the apps list of FocusState, so
// a key changed there changes both outputs. The two outer objects differ only in the name of that
// list.
void write_json(JsonOut& j, const SystemMonitor& r) {
  j.begin_object();
  j.field("cpu", r.cpu);
  j.field("mem_used", r.mem_used);
  j.field("mem_total", r.mem_total);
  j.field("procs", r.procs);
  j.end_object();
}

void write_json(JsonOut& j, const FocusState& r) {
  j.begin_object();
  j.field("cpu", r.cpu);
  j.field("mem_used", r.mem_used);
  j.field("mem_total", r.mem_total);
  j.field("apps", r.apps);
  j.end_object();
}

// Both pid and value are strings here, while ProcessEntry gives its pids as numbers. A reader that
// matches the two must convert one side first.
void write_json(JsonOut& j, const TopProcess& r) {
  j.begin_object();
  j.field("name", r.name);
  j.field("pid", r.pid);
  j.field("value", r.value);
  j.end_object();
}

// The keys cpu and mem stand for lists of TopProcess in this object, whereas in ProcessEntry the
// same keys stand for single figures.
void write_json(JsonOut& j, const TopProcesses& r) {
  j.begin_object();
  j.field("cpu", r.cpu);
  j.field("mem", r.mem);
  j.end_object();
}

// The figures are written even when ok is false. A record that was never filled shows 0 days and 0
// hours, just like an uptime of less than an hour, and only ok can tell them apart.
void write_json(JsonOut& j, const UptimeInfo& r) {
  j.begin_object();
  j.field("days", r.days);
  j.field("hours", r.hours);
  j.field("ok", r.ok);
  j.end_object();
}

void write_json(JsonOut& j, const HealthFactor& r) {
  j.begin_object();
  j.field("key", r.key);
  j.field("label", r.label);
  j.field("status", r.status);
  j.field("detail", r.detail);
  j.field("go", r.go);
  j.end_object();
}

void write_json(JsonOut& j, const HealthScore& r) {
  j.begin_object();
  j.field("score", r.score);
  j.field("grade", r.grade);
  j.field("factors", r.factors);
  j.end_object();
}

void write_json(JsonOut& j, const StorageCategory& r) {
  j.begin_object();
  j.field("key", r.key);
  j.field("label", r.label);
  j.field("size", r.size);
  j.field("action", r.action);
  j.field("hint", r.hint);
  j.end_object();
}

void write_json(JsonOut& j, const StorageBreakdown& r) {
  j.begin_object();
  j.field("total", r.total);
  j.field("free", r.free);
  j.field("used", r.used);
  j.field("categories", r.categories);
  j.end_object();
}

void write_json(JsonOut& j, const AppEntry& r) {
  j.begin_object();
  j.field("name", r.name);
  j.field("path", r.path);
  j.field("size", r.size);
  j.field("bundle_id", r.bundle_id);
  j.field("icon", r.icon);
  j.field("last_used", r.last_used);
  j.field("unused", r.unused);
  j.end_object();
}

void write_json(JsonOut& j, const StartupEntry& r) {
  j.begin_object();
  j.field("name", r.name);
  j.field("detail", r.detail);
  j.field("kind", r.kind);
  j.field("id", r.id);
  j.field("enabled", r.enabled);
  j.end_object();
}

void write_json(JsonOut& j, const StartupItem& r) {
  j.begin_object();
  j.field("name", r.name);
  j.field("path", r.path);
  j.field("kind", r.kind);
  j.end_object();
}

void write_json(JsonOut& j, const SoftwareUpdate& r) {
  j.begin_object();
  j.field("name", r.name);
  j.field("id", r.id);
  j.field("current", r.current);
  j.field("available", r.available);
  j.field("manager", r.manager);
  j.end_object();
}

void write_json(JsonOut& j, const SystemItem& r) {
  j.begin_object();
  j.field("name", r.name);
  j.field("detail", r.detail);
  j.field("kind", r.kind);
  j.end_object();
}

void write_json(JsonOut& j, const WinMaintStatus& r) {
  j.begin_object();
  j.field("supported", r.supported);
  j.field("update_cache", r.update_cache);
  j.field("note", r.note);
  j.end_object();
}

void write_json(JsonOut& j, const RegistryOrphan& r) {
  j.begin_object();
  j.field("name", r.name);
  j.field("publisher", r.publisher);
  j.field("key", r.key);
  j.end_object();
}

// Here status is text and ok is a flag, and both are passed on unchecked. Nothing in this function
// stops them from contradicting each other, so they must be set together.
void write_json(JsonOut& j, const CheckResult& r) {
  j.begin_object();
  j.field("key", r.key);
  j.field("label", r.label);
  j.field("status", r.status);
  j.field("ok", r.ok);
  j.field("detail", r.detail);
  j.end_object();
}

// The key is "signed" although the member is signed_, because signed is a C++ keyword and cannot
// name a member. The value is optional, so it has three states, and it is passed whole to keep the
// undetermined one apart from false.
void write_json(JsonOut& j, const ThreatItem& r) {
  j.begin_object();
  j.field("name", r.name);
  j.field("location", r.location);
  j.field("path", r.path);
  j.field("size", r.size);
  j.field("signed", r.signed_);
  j.end_object();
}

void write_json(JsonOut& j, const ExtensionFinding& r) {
  j.begin_object();
  j.field("browser", r.browser);
  j.field("name", r.name);
  j.field("id", r.id);
  j.field("path", r.path);
  j.field("risk", r.risk);
  j.field("reasons", r.reasons);
  j.field("flagged", r.flagged);
  j.end_object();
}

void write_json(JsonOut& j, const MalwareStatus& r) {
  j.begin_object();
  j.field("engine", r.engine);
  j.field("available", r.available);
  j.field("realtime", r.realtime);
  j.field("note", r.note);
  j.end_object();
}

void write_json(JsonOut& j, const MalwareFinding& r) {
  j.begin_object();
  j.field("file", r.file);
  j.field("threat", r.threat);
  j.end_object();
}

void write_json(JsonOut& j, const AdblockStatus& r) {
  j.begin_object();
  j.field("enabled", r.enabled);
  j.field("count", r.count);
  j.end_object();
}

void write_json(JsonOut& j, const AppPermissionEntry& r) {
  j.begin_object();
  j.field("name", r.name);
  j.field("path", r.path);
  j.field("perms", r.perms);
  j.end_object();
}

void write_json(JsonOut& j, const PermissionGrant& r) {
  j.begin_object();
  j.field("client", r.client);
  j.field("name", r.name);
  j.field("services", r.services);
  j.field("sensitive", r.sensitive);
  j.end_object();
}

void write_json(JsonOut& j, const FlaggedApp& r) {
  j.begin_object();
  j.field("name", r.name);
  j.field("path", r.path);
  j.field("reason", r.reason);
  j.end_object();
}

// The port and the pid are strings in the record and are passed on as such, with no check that
// they hold digits.
void write_json(JsonOut& j, const NetworkListener& r) {
  j.begin_object();
  j.field("name", r.name);
  j.field("port", r.port);
  j.field("pid", r.pid);
  j.field("service", r.service);
  j.field("exposed", r.exposed);
  j.field("risky", r.risky);
  j.end_object();
}

void write_json(JsonOut& j, const PersistenceItem& r) {
  j.begin_object();
  j.field("name", r.name);
  j.field("path", r.path);
  j.field("location", r.location);
  j.field("signing", r.signing);
  j.field("program", r.program);
  j.field("suspicious", r.suspicious);
  j.end_object();
}

void write_json(JsonOut& j, const ScriptPersistenceItem& r) {
  j.begin_object();
  j.field("source", r.source);
  j.field("detail", r.detail);
  j.field("path", r.path);
  j.field("suspicious", r.suspicious);
  j.end_object();
}

void write_json(JsonOut& j, const DownloadItem& r) {
  j.begin_object();
  j.field("name", r.name);
  j.field("path", r.path);
  j.field("source", r.source);
  j.field("origin", r.origin);
  j.field("size", r.size);
  j.field("kind", r.kind);
  j.field("risky", r.risky);
  j.field("days", r.days);
  j.end_object();
}

// The age is a signed number, so a negative one reaches the writer as negative; the days of a
// DownloadItem are unsigned and cannot do that.
void write_json(JsonOut& j, const QuarantineItem& r) {
  j.begin_object();
  j.field("name", r.name);
  j.field("path", r.path);
  j.field("kind", r.kind);
  j.field("risky", r.risky);
  j.field("from", r.from);
  j.field("age_days", r.age_days);
  j.end_object();
}

}  // namespace tolvaris
