#include "files/mail_attachments.h"

#include "files/top_files.h"
#include "lib/dir_size.h"
#include "lib/text.h"
#include "lib/walker.h"
#include "platform/env.h"
#include "platform/paths.h"

namespace tolvaris {

namespace {

constexpr const char* MAIL_CACHE_DIRS[] = {
    "Microsoft/Windows/INetCache/Content.Outlook",
    "Microsoft/Windows/Temporary Internet Files/Content.Outlook",
    "Microsoft/Olk/Attachments",
};

}  // namespace

std::vector<std::string> mail_cache_folders(const std::string& local_app_data) {
  std::vector<std::string> out;
  for (const char* rel : MAIL_CACHE_DIRS) out.push_back(join_path(local_app_data, rel));
  return out;
}

MailAttachments mail_attachments_in(const std::string& local_app_data,
                                    std::chrono::steady_clock::duration budget) {
  const auto deadline = std::chrono::steady_clock::now() + budget;
  MailAttachments out;
  TopFiles top(MAIL_TOP_FILES);
  for (const std::string& folder : mail_cache_folders(local_app_data)) {
    if (!is_dir_followed(folder)) continue;
    bool in_time = walk(folder, [&](const WalkEntry& e) {
      if (std::chrono::steady_clock::now() >= deadline) return WalkAction::Stop;
      if (e.type == EntryType::Dir || e.type == EntryType::Link || !e.has_info) {
        return WalkAction::Continue;
      }
      const Bytes len = e.info.size;
      if (len < Bytes{MAIL_MIN_BYTES}) return WalkAction::Continue;
      out.total += len;
      ++out.count;
      if (top.admits(len)) top.offer(FileItem{lossy_utf8(e.path), lossy_utf8(e.name), len});
      return WalkAction::Continue;
    });
    if (!in_time) break;  // the later caches are not searched either
  }
  out.files = top.take();
  return out;
}

MailAttachments mail_attachments() {
  auto local = env_dir("LOCALAPPDATA");
  if (!local) return {};
  return mail_attachments_in(*local, MAIL_SCAN_SECS);
}

}  // namespace tolvaris
