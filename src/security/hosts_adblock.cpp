#include "security/hosts_adblock.h"

#include <algorithm>
#include <vector>

#include "lib/data_dir.h"
#include "lib/process.h"
#include "lib/sha256.h"
#include "lib/text.h"
#include "platform/data_files.h"
#include "platform/env.h"
#include "platform/paths.h"

namespace tolvaris {

// clang-format off
const std::array<std::string_view, 159> ADBLOCK_DOMAINS = {
    "doubleclick.net", "googleadservices.com", "googlesyndication.com", "google-analytics.com",
    "googletagmanager.com", "googletagservices.com", "adservice.google.com",
    "pagead2.googlesyndication.com", "ssl.google-analytics.com", "stats.g.doubleclick.net",
    "ad.doubleclick.net", "static.doubleclick.net", "adnxs.com", "ib.adnxs.com", "adsrvr.org",
    "criteo.com", "criteo.net", "static.criteo.net", "bidder.criteo.com", "taboola.com",
    "cdn.taboola.com", "trc.taboola.com", "outbrain.com", "widgets.outbrain.com",
    "scorecardresearch.com", "sb.scorecardresearch.com", "quantserve.com", "pixel.quantserve.com",
    "quantcount.com", "moatads.com", "z.moatads.com", "rubiconproject.com",
    "fastlane.rubiconproject.com", "pubmatic.com", "ads.pubmatic.com", "openx.net",
    "casalemedia.com", "indexww.com", "advertising.com", "adform.net", "track.adform.net",
    "serving-sys.com", "smartadserver.com", "yieldmo.com", "sharethrough.com", "teads.tv",
    "33across.com", "bidswitch.net", "contextweb.com", "spotxchange.com", "spotx.tv", "lijit.com",
    "sovrn.com", "media.net", "adroll.com", "d.adroll.com", "mathtag.com", "turn.com", "demdex.net",
    "everesttech.net", "omtrdc.net", "2o7.net", "hotjar.com", "static.hotjar.com",
    "script.hotjar.com", "mouseflow.com", "crazyegg.com", "fullstory.com", "mixpanel.com",
    "api.mixpanel.com", "segment.io", "api.segment.io", "cdn.segment.com", "amplitude.com",
    "api.amplitude.com", "heapanalytics.com", "chartbeat.com", "chartbeat.net", "bam.nr-data.net",
    "js-agent.newrelic.com", "app-measurement.com", "adcolony.com", "applovin.com", "applvn.com",
    "unityads.unity3d.com", "ads.mopub.com", "inmobi.com", "vungle.com", "chartboost.com",
    "startappservice.com", "appsflyer.com", "adjust.com", "kochava.com", "branch.io",
    "an.facebook.com", "pixel.facebook.com", "ads.linkedin.com", "px.ads.linkedin.com",
    "analytics.twitter.com", "ads-twitter.com", "static.ads-twitter.com", "ads.yahoo.com",
    "analytics.yahoo.com", "adtech.de", "adtechus.com", "bluekai.com", "tags.bluekai.com",
    "krxd.net", "exelator.com", "agkn.com", "rlcdn.com", "adsymptotic.com", "tapad.com",
    "liadm.com", "crwdcntrl.net", "addthis.com", "s7.addthis.com", "sharethis.com", "zedo.com",
    "revcontent.com", "mgid.com", "zergnet.com", "popads.net", "popcash.net", "propellerads.com",
    "adcash.com", "exoclick.com", "juicyads.com", "trafficjunky.net", "adsterra.com",
    "hilltopads.net", "clickadu.com", "adscale.de", "yandexadexchange.net", "mc.yandex.ru",
    "an.yandex.ru", "ads.tiktok.com", "analytics.tiktok.com", "events.redditmedia.com",
    "ct.pinterest.com", "ads.pinterest.com", "bat.bing.com", "clarity.ms", "adsafeprotected.com",
    "doubleverify.com", "imrworldwide.com", "comscore.com", "yieldlab.net", "adition.com",
    "smaato.net", "flurry.com", "data.flurry.com", "stats.wp.com", "pixel.wp.com",
    "statcounter.com", "static.getclicky.com", "woopra.com", "kissmetrics.com", "adzerk.net",
};
// clang-format on

namespace {

constexpr std::string_view BLOCK_IP = "0.0.0.0 ";

bool is_our_domain(std::string_view name) {
  return std::find(ADBLOCK_DOMAINS.begin(), ADBLOCK_DOMAINS.end(), name) != ADBLOCK_DOMAINS.end();
}

// A marker line of our block: its trimmed text begins with the marker, whatever a hand edit
// left after it. A line that names the marker after other text is the user's own.
bool is_marker_line(std::string_view trimmed, std::string_view marker) {
  return trimmed.starts_with(marker);
}

// A trimmed line that adblock_block() writes between the markers.
bool is_block_line(std::string_view t) {
  if (t == ADBLOCK_NOTE_LINE || is_marker_line(t, ADBLOCK_START_MARKER)) return true;
  if (t.substr(0, BLOCK_IP.size()) != BLOCK_IP) return false;
  std::string_view host = t.substr(BLOCK_IP.size());
  if (is_our_domain(host)) return true;
  return host.substr(0, 4) == "www." && is_our_domain(host.substr(4));
}

// The lines of a text, each with its own line end ("\n", "\r\n", "\r\r\n", ...; none for a
// last line without a line feed), so a kept line is written back byte for byte.
std::vector<std::string_view> lines_with_ends(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    std::size_t n = text.find('\n');
    n = n == std::string_view::npos ? text.size() : n + 1;
    out.push_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return out;
}

// The whole hosts file; a missing file is the empty text, any other failure is an error.
Result<std::string> read_hosts(const std::string& path) {
  auto text = read_whole_file(path);
  if (!text) return Error{text.error()};
  return std::move(text).value().value_or(std::string());
}

std::string hosts_file(const AdblockHooks& hooks) {
  return hooks.hosts_path.empty() ? HOSTS_PATH : hooks.hosts_path;
}

}  // namespace

std::string adblock_block() {
  std::string out;
  out.reserve(ADBLOCK_DOMAINS.size() * 48 + 256);
  out.append(ADBLOCK_START_MARKER).push_back('\n');
  out.append(ADBLOCK_NOTE_LINE).push_back('\n');
  for (std::string_view d : ADBLOCK_DOMAINS) {
    out.append(BLOCK_IP).append(d).push_back('\n');
    out.append(BLOCK_IP).append("www.").append(d).push_back('\n');
  }
  out.append(ADBLOCK_END_MARKER).push_back('\n');
  return out;
}

bool holds_adblock_block(std::string_view text) {
  for (auto line : lines_with_ends(text)) {
    if (is_marker_line(trim(line), ADBLOCK_START_MARKER)) return true;
  }
  return false;
}

std::string strip_adblock_block(std::string_view text) {
  auto lines = lines_with_ends(text);
  // Index just past the last END line: a START before it opens a block that gets closed.
  size_t last_end = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (is_marker_line(trim(lines[i]), ADBLOCK_END_MARKER)) last_end = i + 1;
  }
  enum class Mode { Keep, Skip, Unclosed } mode = Mode::Keep;
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view t = trim(lines[i]);
    if (is_marker_line(t, ADBLOCK_END_MARKER)) {
      mode = Mode::Keep;
      continue;
    }
    if (is_marker_line(t, ADBLOCK_START_MARKER)) {
      if (mode == Mode::Keep) mode = i < last_end ? Mode::Skip : Mode::Unclosed;
      continue;
    }
    if (mode == Mode::Skip) continue;
    if (mode == Mode::Unclosed && is_block_line(t)) continue;
    out.append(lines[i]);
  }
  return out;
}

std::string adblock_hosts_text(std::string_view hosts_text, bool enable) {
  std::string out = strip_adblock_block(hosts_text);
  // Trailing blank lines go; the last kept line stays as it is, with its own line end.
  auto lines = lines_with_ends(out);
  std::size_t keep = lines.size();
  while (keep > 0 && trim(lines[keep - 1]).empty()) --keep;
  const std::size_t kept_bytes =
      keep == 0
          ? 0
          : static_cast<std::size_t>(lines[keep - 1].data() - out.data()) + lines[keep - 1].size();
  out.resize(kept_bytes);
  if (out.empty() || out.back() != '\n') out.push_back('\n');
  if (enable) out += adblock_block();
  return out;
}

// The checked bytes are written, not the file again: what reaches the hosts file is what this
// program wrote, even if another program replaced the file while the prompt waited. A failed
// write stops the script, so a hosts file left unchanged is never reported as changed;
// -Force writes over a read-only hosts file as Copy-Item -Force did.
std::string adblock_copy_script(const std::string& temp_file, const std::string& sha256,
                                const std::string& hosts_path) {
  return elevated_checked_read(temp_file, sha256, ADBLOCK_CHANGED) + "Set-Content -LiteralPath '" +
         ps_quote(hosts_path) +
         "' -Value $b -Encoding Byte -Force -ErrorAction Stop; ipconfig /flushdns | Out-Null";
}

Result<std::string> adblock_set(bool enable) { return adblock_set_with(enable, {}); }

Result<std::string> adblock_set_with(bool enable, const AdblockHooks& hooks) {
  const std::string hosts_path = hosts_file(hooks);
  auto original = read_hosts(hosts_path);
  if (!original) return Error{"Couldn't read the hosts file: " + original.error()};
  // A NUL byte means UTF-16 or binary content: rewriting it line by line would mangle it.
  if (!is_valid_utf8(original.value()) || original.value().find('\0') != std::string::npos) {
    return Error{"The hosts file is not UTF-8 text, so it was left unchanged."};
  }
  auto temp = temp_dir();
  if (!temp) return Error{"Temporary folder not found."};
  const std::string temp_file = join_path(*temp, ADBLOCK_TEMP_NAME);
  const std::string text = adblock_hosts_text(original.value(), enable);
  auto written = write_file_atomic(temp_file, text);
  if (!written) return Error{written.error()};
  auto copied =
      run_powershell_elevated(adblock_copy_script(temp_file, sha256_hex(text), hosts_path));
  if (!copied) {
    // The elevated shell's own error text is not seen here; a file that no longer holds what
    // was written tells why its copy was refused.
    auto now = read_file(temp_file);
    if (!now || *now != text) return Error{ADBLOCK_CHANGED};
    return Error{copied.error()};
  }
  if (!enable) return std::string("Ad & tracker blocking turned off.");
  return "Ad & tracker blocking is on \xE2\x80\x94 " + std::to_string(ADBLOCK_DOMAINS.size()) +
         " domains blocked across every browser and app.";
}

AdblockStatus adblock_status() { return adblock_status_with({}); }

AdblockStatus adblock_status_with(const AdblockHooks& hooks) {
  auto text = read_file(hosts_file(hooks));
  bool on = text && is_valid_utf8(*text) && holds_adblock_block(*text);
  return AdblockStatus{on, ADBLOCK_DOMAINS.size()};
}

}  // namespace tolvaris
