#include "files/similar_images.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <utility>

#include "files/common_dirs.h"
#include "files/ordered_pipeline.h"
#include "files/parallel_for.h"
#include "files/scan_walk.h"
#include "lib/dir_size.h"
#include "lib/scan_state.h"
#include "lib/text.h"
#include "lib/walker.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace tolvaris {

namespace {

double lanczos3(double x) {
  x = std::fabs(x);
  if (x >= 3.0) return 0.0;
  if (x < 1e-12) return 1.0;
  double px = std::numbers::pi * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// Weights of one axis resampled from `from` to `to` samples: the kernel widens with the
// reduction, so every source sample contributes.
struct Taps {
  std::size_t first;
  std::vector<double> weights;
};

std::vector<Taps> lanczos_taps(std::size_t from, std::size_t to) {
  double ratio = static_cast<double>(from) / static_cast<double>(to);
  double scale = std::max(ratio, 1.0);
  double support = 3.0 * scale;
  std::vector<Taps> out(to);
  for (std::size_t o = 0; o < to; ++o) {
    double centre = (static_cast<double>(o) + 0.5) * ratio;
    auto lo = static_cast<std::ptrdiff_t>(std::floor(centre - support));
    auto hi = static_cast<std::ptrdiff_t>(std::ceil(centre + support));
    std::size_t left = static_cast<std::size_t>(std::max<std::ptrdiff_t>(lo, 0));
    std::size_t right =
        static_cast<std::size_t>(std::min<std::ptrdiff_t>(hi, static_cast<std::ptrdiff_t>(from)));
    Taps t{left, {}};
    double sum = 0;
    for (std::size_t i = left; i < right; ++i) {
      double w = lanczos3((static_cast<double>(i) + 0.5 - centre) / scale);
      t.weights.push_back(w);
      sum += w;
    }
    if (sum != 0) {
      for (double& w : t.weights) w /= sum;
    }
    out[o] = std::move(t);
  }
  return out;
}

// Images queued for the decoders, per decoder.
constexpr std::size_t QUEUE_PER_WORKER = 4;
// The personal photo scan always groups at the default sensitivity.
constexpr std::uint32_t PERSONAL_THRESHOLD = 10;

}  // namespace

int jpeg_shrink_for(std::uint32_t width, std::uint32_t height) {
  for (int s : {8, 4, 2}) {
    // The image library makes a reduced side of 0 from a side narrower than the factor, and
    // aborts the process on it.
    if (width < static_cast<std::uint32_t>(s) || height < static_cast<std::uint32_t>(s)) continue;
    std::uint64_t w = (static_cast<std::uint64_t>(width) + s - 1) / s;
    std::uint64_t h = (static_cast<std::uint64_t>(height) + s - 1) / s;
    if (w >= 256 || h >= 256) return s;
  }
  return 1;
}

std::optional<GreyImage> decode_grey_for_hash(const std::string& path, ImageFormat format) {
  if (format != ImageFormat::Jpeg) return decode_grey(open_image(path, format));
  Image head = open_image(path, format);
  if (!head || static_cast<std::uint64_t>(head.width()) * head.height() > MAX_JPEG_HEADER_PIXELS)
    return std::nullopt;
  int shrink = jpeg_shrink_for(head.width(), head.height());
  head = Image();
  auto out = decode_grey(open_image(path, format, shrink));
  if (!out && shrink != 1) out = decode_grey(open_image(path, format));
  return out;
}

unsigned PerceptualHash::distance(const PerceptualHash& other) const {
  unsigned d = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    d += static_cast<unsigned>(std::popcount(static_cast<unsigned>(bytes[i] ^ other.bytes[i])));
  }
  return d;
}

unsigned similarity_limit(std::uint32_t threshold) {
  return std::clamp<std::uint32_t>(threshold, 2, 20);
}

PerceptualHash gradient_hash(const GreyImage& image) {
  constexpr std::size_t W = 9, H = 8;
  const std::size_t w = image.width, h = image.height;
  auto cols = lanczos_taps(w, W);
  auto rows = lanczos_taps(h, H);
  // Horizontal pass over every source row, then the vertical pass.
  std::vector<double> mid(h * W);
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* row = image.pixels.data() + y * w;
    for (std::size_t x = 0; x < W; ++x) {
      double acc = 0;
      const Taps& t = cols[x];
      for (std::size_t k = 0; k < t.weights.size(); ++k) acc += t.weights[k] * row[t.first + k];
      mid[y * W + x] = acc;
    }
  }
  double small[H][W];
  for (std::size_t y = 0; y < H; ++y) {
    for (std::size_t x = 0; x < W; ++x) {
      double acc = 0;
      const Taps& t = rows[y];
      for (std::size_t k = 0; k < t.weights.size(); ++k)
        acc += t.weights[k] * mid[(t.first + k) * W + x];
      small[y][x] = std::clamp(std::round(acc), 0.0, 255.0);
    }
  }
  PerceptualHash hash;
  for (std::size_t y = 0; y < H; ++y) {
    std::uint8_t bits = 0;
    for (std::size_t x = 0; x < 8; ++x) {
      if (small[y][x] < small[y][x + 1]) bits = static_cast<std::uint8_t>(bits | (1u << x));
    }
    hash.bytes[y] = bits;
  }
  return hash;
}

std::vector<DuplicateGroup> group_similar(const std::vector<HashedImage>& images, unsigned limit) {
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < images.size(); ++i) {
    bool placed = false;
    for (auto& g : groups) {
      if (images[i].hash.distance(images[g.front()].hash) <= limit) {
        g.push_back(i);
        placed = true;
        break;
      }
    }
    if (!placed) groups.push_back({i});
  }
  std::vector<DuplicateGroup> out;
  for (const auto& g : groups) {
    if (g.size() < 2) continue;
    DuplicateGroup d;
    for (std::size_t i : g)
      d.files.push_back(FileItem{images[i].path, images[i].name, images[i].size});
    std::stable_sort(d.files.begin(), d.files.end(),
                     [](const FileItem& a, const FileItem& b) { return a.size > b.size; });
    d.size = d.files.front().size;
    Bytes total{0};
    for (const auto& f : d.files) total += f.size;
    d.wasted = total >= d.size ? total - d.size : Bytes(0);
    out.push_back(std::move(d));
  }
  std::stable_sort(out.begin(), out.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
    return a.wasted > b.wasted;
  });
  return out;
}

std::vector<DuplicateGroup> find_similar_groups(const std::vector<std::string>& roots,
                                                std::uint32_t threshold, std::size_t max_images) {
  const unsigned limit = similarity_limit(threshold);
  const unsigned workers = scan_workers();
  struct Job {
    std::string path;
    Bytes size;  // from the walk
    ImageFormat format;
  };
  struct Decoded {
    Job job;
    std::optional<PerceptualHash> hash;
  };
  // The candidates, gathered by every core and put in walk order; the decoders then take the
  // first ones of the walk.
  std::vector<Job> jobs;
  walk_scan_roots_parallel<std::vector<Job>>(
      roots,
      [](const WalkEntry& e, std::vector<Job>& found, ScanRuns& runs) {
        if (scan_cancelled()) return false;
        if (e.type != EntryType::File) return true;
        auto format = image_format(e.path);
        if (!format) return true;
        found.push_back(Job{std::string(e.path), e.info.size, *format});
        runs.keep(e);
        return true;
      },
      [&](std::vector<std::vector<Job>>& found, const std::vector<ScanOrder::Item>& order) {
        for (const ScanOrder::Item& i : order) jobs.push_back(std::move(found[i.share][i.item]));
      });

  std::vector<HashedImage> hashed;
  bool full = max_images == 0;

  // The candidates go to the decoders through a bounded queue and their results come back in
  // walk order, so the first `max_images` decodable images are the walk's first ones.
  OrderedPipeline<Job, Decoded> decoders(
      workers, workers * QUEUE_PER_WORKER,
      [](Job job) {
        Decoded d{std::move(job), std::nullopt};
        if (!scan_cancelled()) {
          if (auto grey = decode_grey_for_hash(d.job.path, d.job.format))
            d.hash = gradient_hash(*grey);
        }
        return d;
      },
      // Each decoder thread lets the image library free what it keeps for the thread.
      [] { end_image_thread(); });
  auto take = [&](Decoded d) {
    if (full || !d.hash) return;
    count_scanned();
    const std::string& p = d.job.path;
    hashed.push_back(HashedImage{lossy_utf8(p), lossy_utf8(file_name(p)), d.job.size, *d.hash});
    full = hashed.size() >= max_images;
  };

  for (Job& job : jobs) {
    while (!full && !scan_cancelled()) {
      auto d = decoders.next(false);
      if (!d) break;
      take(std::move(*d));
    }
    if (scan_cancelled() || full) break;
    decoders.push(std::move(job));
  }
  decoders.close();
  while (!full && !scan_cancelled()) {
    auto d = decoders.next(true);
    if (!d) break;
    take(std::move(*d));
  }
  return group_similar(hashed, limit);
}

Result<std::vector<DuplicateGroup>> find_similar_images(const std::string& path,
                                                        std::uint32_t threshold) {
  if (file_kind(path, true) == FileKind::Missing) return Error{"Path not found: " + path};
  return find_similar_groups({path}, threshold, SIMILAR_MAX_IMAGES);
}

Result<GroupScan> scan_personal_similar() {
  auto home = home_dir();
  if (!home) return Error{"Couldn't locate your home folder."};
  auto roots = existing_home_dirs(*home, PHOTO_DIRS);
  if (roots.paths.empty()) return Error{"No photo folders found."};
  return GroupScan{roots.label,
                   find_similar_groups(roots.paths, PERSONAL_THRESHOLD, SIMILAR_MAX_IMAGES)};
}

}  // namespace tolvaris
