// Every record exchanged with the page or kept in files. Field order is key order in JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/json.h"

namespace tolvaris {

struct ScanProgress {
  std::uint64_t done{};
  std::uint64_t total{};
  std::uint64_t elapsed_ms{};
};
void write_json(JsonOut& j, const ScanProgress& r);

struct AppInfo {
  std::string version;
  std::string os;
};
void write_json(JsonOut& j, const AppInfo& r);

struct AccessStatus {
  bool full_disk{false};
  bool relevant{false};
};
void write_json(JsonOut& j, const AccessStatus& r);

struct FileItem {
  std::string path;
  std::string name;
  std::uint64_t size{};
};
void write_json(JsonOut& j, const FileItem& r);

struct TypeStat {
  std::string ext;
  std::uint64_t size{};
  std::uint64_t count{};
};
void write_json(JsonOut& j, const TypeStat& r);

struct ScanCategory {
  std::string key;
  std::string label;
  std::uint64_t size{};
  std::uint64_t count{};
  std::vector<FileItem> files;
};
void write_json(JsonOut& j, const ScanCategory& r);

struct ScanResult {
  std::string root;
  std::uint64_t total_size{};
  std::uint64_t file_count{};
  std::uint64_t dir_count{};
  std::vector<TypeStat> by_type;
  std::vector<ScanCategory> categories;
};
void write_json(JsonOut& j, const ScanResult& r);

struct JunkCategory {
  std::string key;
  std::string label;
  std::string description;
  std::uint64_t size{};
  std::uint64_t count{};
  bool safe{false};
  std::vector<std::string> paths;
  // In memory only: one byte count per item of `paths`, never written to JSON.
  std::vector<std::uint64_t> item_sizes;
};
void write_json(JsonOut& j, const JunkCategory& r);

struct CleanupScan {
  std::uint64_t total{};
  std::vector<JunkCategory> categories;
};
void write_json(JsonOut& j, const CleanupScan& r);

struct DuplicateGroup {
  std::uint64_t size{};
  std::uint64_t wasted{};
  std::vector<FileItem> files;
};
void write_json(JsonOut& j, const DuplicateGroup& r);

struct GroupScan {
  std::string root;
  std::vector<DuplicateGroup> groups;
};
void write_json(JsonOut& j, const GroupScan& r);

struct SmartCareReport {
  std::uint64_t deleted{};
  std::uint64_t moved{};
  std::uint64_t failed{};
  std::uint64_t freed{};
};
void write_json(JsonOut& j, const SmartCareReport& r);

struct ReclaimableSummary {
  std::uint64_t junk{};
  std::uint64_t trash{};
  std::uint64_t snapshots{};
  std::uint64_t total{};
  std::uint64_t free{};
  std::uint64_t disk_total{};
};
void write_json(JsonOut& j, const ReclaimableSummary& r);

struct TrashInfo {
  bool available{false};
  std::uint64_t size{};
  std::uint64_t count{};
};
void write_json(JsonOut& j, const TrashInfo& r);

struct TrashItem {
  std::string name;
  std::string path;
  std::uint64_t size{};
  std::string location;
};
void write_json(JsonOut& j, const TrashItem& r);

struct RemovalView {
  std::string original;
  std::string trashed;
  std::string name;
  std::uint64_t size{};
  std::uint64_t ts{};
  bool recoverable{false};
  std::string reason;
};
void write_json(JsonOut& j, const RemovalView& r);

struct CleanupEvent {
  std::uint64_t ts{};
  std::uint64_t bytes{};
};
void write_json(JsonOut& j, const CleanupEvent& r);

struct RemovalEntry {
  std::string original;
  std::string trashed;
  std::string name;
  std::uint64_t size{};
  std::uint64_t ts{};
};
void write_json(JsonOut& j, const RemovalEntry& r);

struct CommonDir {
  std::string name;
  std::string path;
};
void write_json(JsonOut& j, const CommonDir& r);

struct IosBackup {
  std::string path;
  std::string device;
  std::string last_backup;
  std::uint64_t size{};
  bool encrypted{false};
};
void write_json(JsonOut& j, const IosBackup& r);

struct Simulator {
  std::string udid;
  std::string name;
  std::string os;
  std::string state;
  std::uint64_t size{};
  std::string last_booted;
  bool available{false};
};
void write_json(JsonOut& j, const Simulator& r);

struct DevJunkItem {
  std::string path;
  std::string kind;
  std::uint64_t size{};
};
void write_json(JsonOut& j, const DevJunkItem& r);

struct MailAttachments {
  std::uint64_t total{};
  std::uint64_t count{};
  std::vector<FileItem> files;
};
void write_json(JsonOut& j, const MailAttachments& r);

struct FolderEntry {
  std::string name;
  std::string path;
  std::uint64_t size{};
  bool is_dir{false};
};
void write_json(JsonOut& j, const FolderEntry& r);

struct FolderView {
  std::string current;
  std::optional<std::string> parent;
  std::uint64_t total{};
  std::vector<FolderEntry> entries;
};
void write_json(JsonOut& j, const FolderView& r);

struct MemoryStatus {
  std::uint64_t total{};
  std::uint64_t used{};
  std::uint64_t free{};
  std::uint64_t swap_used{};
  std::string pressure;
  bool ok{false};
};
void write_json(JsonOut& j, const MemoryStatus& r);

struct DiskUsage {
  std::uint64_t total{};
  std::uint64_t free{};
  std::uint64_t used{};
  std::uint8_t percent{};
};
void write_json(JsonOut& j, const DiskUsage& r);

struct ProcessEntry {
  std::string name;
  std::string icon;
  float cpu{};
  std::uint64_t mem{};
  std::vector<std::uint32_t> pids;
};
void write_json(JsonOut& j, const ProcessEntry& r);

struct SystemMonitor {
  float cpu{};
  std::uint64_t mem_used{};
  std::uint64_t mem_total{};
  std::vector<ProcessEntry> procs;
};
void write_json(JsonOut& j, const SystemMonitor& r);

struct FocusState {
  float cpu{};
  std::uint64_t mem_used{};
  std::uint64_t mem_total{};
  std::vector<ProcessEntry> apps;
};
void write_json(JsonOut& j, const FocusState& r);

struct TopProcess {
  std::string name;
  std::string pid;
  std::string value;
};
void write_json(JsonOut& j, const TopProcess& r);

struct TopProcesses {
  std::vector<TopProcess> cpu;
  std::vector<TopProcess> mem;
};
void write_json(JsonOut& j, const TopProcesses& r);

struct UptimeInfo {
  std::uint64_t days{};
  std::uint64_t hours{};
  bool ok{false};
};
void write_json(JsonOut& j, const UptimeInfo& r);

struct HealthFactor {
  std::string key;
  std::string label;
  std::string status;
  std::string detail;
  std::string go;
};
void write_json(JsonOut& j, const HealthFactor& r);

struct HealthScore {
  std::uint8_t score{};
  std::string grade;
  std::vector<HealthFactor> factors;
};
void write_json(JsonOut& j, const HealthScore& r);

struct StorageCategory {
  std::string key;
  std::string label;
  std::uint64_t size{};
  std::string action;
  std::string hint;
};
void write_json(JsonOut& j, const StorageCategory& r);

struct StorageBreakdown {
  std::uint64_t total{};
  std::uint64_t free{};
  std::uint64_t used{};
  std::vector<StorageCategory> categories;
};
void write_json(JsonOut& j, const StorageBreakdown& r);

struct AppEntry {
  std::string name;
  std::string path;
  std::uint64_t size{};
  std::string bundle_id;
  std::string icon;
  std::string last_used;
  bool unused{false};
};
void write_json(JsonOut& j, const AppEntry& r);

struct StartupEntry {
  std::string name;
  std::string detail;
  std::string kind;
  std::string id;
  bool enabled{false};
};
void write_json(JsonOut& j, const StartupEntry& r);

struct StartupItem {
  std::string name;
  std::string path;
  std::string kind;
};
void write_json(JsonOut& j, const StartupItem& r);

struct SoftwareUpdate {
  std::string name;
  std::string id;
  std::string current;
  std::string available;
  std::string manager;
};
void write_json(JsonOut& j, const SoftwareUpdate& r);

struct SystemItem {
  std::string name;
  std::string detail;
  std::string kind;
};
void write_json(JsonOut& j, const SystemItem& r);

struct WinMaintStatus {
  bool supported{false};
  std::uint64_t update_cache{};
  std::string note;
};
void write_json(JsonOut& j, const WinMaintStatus& r);

struct RegistryOrphan {
  std::string name;
  std::string publisher;
  std::string key;
};
void write_json(JsonOut& j, const RegistryOrphan& r);

struct CheckResult {
  std::string key;
  std::string label;
  std::string status;
  bool ok{false};
  std::string detail;
};
void write_json(JsonOut& j, const CheckResult& r);

struct ThreatItem {
  std::string name;
  std::string location;
  std::string path;
  std::uint64_t size{};
  std::optional<bool> signed_;  // "signed" in JSON; none when not determined
};
void write_json(JsonOut& j, const ThreatItem& r);

struct ExtensionFinding {
  std::string browser;
  std::string name;
  std::string id;
  std::string path;
  std::string risk;
  std::vector<std::string> reasons;
  bool flagged{false};
};
void write_json(JsonOut& j, const ExtensionFinding& r);

struct MalwareStatus {
  std::string engine;
  bool available{false};
  bool realtime{false};
  std::string note;
};
void write_json(JsonOut& j, const MalwareStatus& r);

struct MalwareFinding {
  std::string file;
  std::string threat;
};
void write_json(JsonOut& j, const MalwareFinding& r);

struct AdblockStatus {
  bool enabled{false};
  std::uint64_t count{};
};
void write_json(JsonOut& j, const AdblockStatus& r);

struct AppPermissionEntry {
  std::string name;
  std::string path;
  std::vector<std::string> perms;
};
void write_json(JsonOut& j, const AppPermissionEntry& r);

struct PermissionGrant {
  std::string client;
  std::string name;
  std::vector<std::string> services;
  bool sensitive{false};
};
void write_json(JsonOut& j, const PermissionGrant& r);

struct FlaggedApp {
  std::string name;
  std::string path;
  std::string reason;
};
void write_json(JsonOut& j, const FlaggedApp& r);

struct NetworkListener {
  std::string name;
  std::string port;
  std::string pid;
  std::string service;
  bool exposed{false};
  bool risky{false};
};
void write_json(JsonOut& j, const NetworkListener& r);

struct PersistenceItem {
  std::string name;
  std::string path;
  std::string location;
  std::string signing;
  std::string program;
  bool suspicious{false};
};
void write_json(JsonOut& j, const PersistenceItem& r);

struct ScriptPersistenceItem {
  std::string source;
  std::string detail;
  std::string path;
  bool suspicious{false};
};
void write_json(JsonOut& j, const ScriptPersistenceItem& r);

struct DownloadItem {
  std::string name;
  std::string path;
  std::string source;
  std::string origin;
  std::uint64_t size{};
  std::string kind;
  bool risky{false};
  std::uint64_t days{};
};
void write_json(JsonOut& j, const DownloadItem& r);

struct QuarantineItem {
  std::string name;
  std::string path;
  std::string kind;
  bool risky{false};
  std::string from;
  std::int64_t age_days{};
};
void write_json(JsonOut& j, const QuarantineItem& r);

}  // namespace tolvaris
