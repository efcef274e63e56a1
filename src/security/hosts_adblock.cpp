#include "security/hosts_adblock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "lib/data_dir.h"
#include "lib/process.h"
#include "lib/text.h"
#include "platform/env.h"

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

// A trimmed line that adblock_block() writes between the markers.
bool is_block_line(std::string_view t) {
  if (t == ADBLOCK_NOTE_LINE || t == ADBLOCK_START_MARKER) return true;
  if (t.substr(0, BLOCK_IP.size()) != BLOCK_IP) return false;
  std::string_view host = t.substr(BLOCK_IP.size());
  if (is_our_domain(host)) return true;
  return host.substr(0, 4) == "www." && is_our_domain(host.substr(4));
}

std::string_view trim_end(std::string_view s) {
  std::string_view t = trim(s);
  if (t.empty()) return {};
  return s.substr(0, static_cast<size_t>(t.data() - s.data()) + t.size());
}

// The whole hosts file; a missing file is the empty text, any other failure is an error.
Result<std::string> read_hosts(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::string();
    return Error{std::strerror(errno)};
  }
  auto text = read_all(fd);
  ::close(fd);
  return text;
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

std::string strip_adblock_block(std::string_view text) {
  auto lines = split_lines(text);
  // Index just past the last END line: a START before it opens a block that gets closed.
  size_t last_end = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (trim(lines[i]) == ADBLOCK_END_MARKER) last_end = i + 1;
  }
  enum class Mode { Keep, Skip, Unclosed } mode = Mode::Keep;
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view t = trim(lines[i]);
    if (t == ADBLOCK_END_MARKER) {
      mode = Mode::Keep;
      continue;
    }
    if (t == ADBLOCK_START_MARKER) {
      if (mode == Mode::Keep) mode = i < last_end ? Mode::Skip : Mode::Unclosed;
      continue;
    }
    if (mode == Mode::Skip) continue;
    if (mode == Mode::Unclosed && is_block_line(t)) continue;
    out.append(lines[i]).push_back('\n');
  }
  return out;
}

std::string adblock_hosts_text(std::string_view hosts_text, bool enable) {
  std::string stripped = strip_adblock_block(hosts_text);
  std::string out(trim_end(stripped));
  out.push_back('\n');
  if (enable) out += adblock_block();
  return out;
}

// A failed copy stops the script; otherwise the elevated shell would exit with the success of
// the flush that follows it, and a hosts file left unchanged would be reported as changed.
std::string adblock_copy_script(const std::string& temp_file, const std::string& hosts_path) {
  return "Copy-Item -LiteralPath '" + ps_quote(temp_file) + "' -Destination '" +
         ps_quote(hosts_path) + "' -Force -ErrorAction Stop; ipconfig /flushdns | Out-Null";
}

Result<std::string> adblock_set(bool enable, const std::string& hosts_path) {
  auto original = read_hosts(hosts_path);
  if (!original) return Error{"Couldn't read the hosts file: " + original.error()};
  // A NUL byte means UTF-16 or binary content: rewriting it line by line would mangle it.
  if (!is_valid_utf8(original.value()) || original.value().find('\0') != std::string::npos) {
    return Error{"The hosts file is not UTF-8 text, so it was left unchanged."};
  }
  auto temp = temp_dir();
  if (!temp) return Error{"Temporary folder not found."};
  const std::string temp_file = *temp + "/" + ADBLOCK_TEMP_NAME;
  auto written = write_file_atomic(temp_file, adblock_hosts_text(original.value(), enable));
  if (!written) return Error{written.error()};
  auto copied = run_powershell_elevated(adblock_copy_script(temp_file, hosts_path));
  if (!copied) return Error{copied.error()};
  if (!enable) return std::string("Ad & tracker blocking turned off.");
  return "Ad & tracker blocking is on \xE2\x80\x94 " + std::to_string(ADBLOCK_DOMAINS.size()) +
         " domains blocked across every browser and app.";
}

AdblockStatus adblock_status(const std::string& hosts_path) {
  auto text = read_file(hosts_path);
  bool on = text && is_valid_utf8(*text) && text->find(ADBLOCK_START_MARKER) != std::string::npos;
  return AdblockStatus{on, ADBLOCK_DOMAINS.size()};
}

}  // namespace tolvaris
