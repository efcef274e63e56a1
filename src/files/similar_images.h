// Look-alike photos: each image reduced to a 64-bit gradient hash, grouped greedily by the
// number of differing bits.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "files/duplicate_groups.h"
#include "base/quantity.h"
#include "platform/images.h"

namespace tolvaris {

// Photo folders under the home folder, in root order.
inline constexpr std::array<const char*, 3> PHOTO_DIRS = {"Pictures", "Desktop", "Downloads"};
// Most images hashed in one call, over all roots together.
inline constexpr std::size_t SIMILAR_MAX_IMAGES = 3000;

// Most pixels a JPEG header may claim when it is decoded at reduced size.
inline constexpr std::uint64_t MAX_JPEG_HEADER_PIXELS = 400'000'000;

// The JPEG shrink factor for an image of that size; never larger than either side.
int jpeg_shrink_for(std::uint32_t width, std::uint32_t height);

// Decodes for look-alike hashing: JPEGs by the largest DCT shrink (1/8 .. 1) that keeps at
// least 256 pixels on one axis, falling back to a full decode; other formats in full. None for
// an unreadable, damaged or oversized image.
std::optional<GreyImage> decode_grey_for_hash(const std::string& path, ImageFormat format);

// 8 by 8 bits: each compares two horizontal neighbours of a 9 by 8 grey reduction.
struct PerceptualHash {
  std::array<std::uint8_t, 8> bytes{};
  // Bits that differ.
  unsigned distance(const PerceptualHash& other) const;
};

// The caller's threshold clamped to 2..20.
unsigned similarity_limit(std::uint32_t threshold);

// The gradient hash, with a Lanczos3 reduction to 9 by 8 pixels.
PerceptualHash gradient_hash(const GreyImage& image);

struct HashedImage {
  std::string path;
  std::string name;
  Bytes size{};
  PerceptualHash hash;
};

// Greedy grouping in hashing order: an image joins the first group whose first member is within
// `limit` bits, else opens a group. Groups of two or more, largest file first in each, most
// wasted bytes first.
std::vector<DuplicateGroup> group_similar(const std::vector<HashedImage>& images, unsigned limit);

// Never fails; a cancelled search answers the groups of the images hashed so far. At most
// `max_images` are hashed, in walk order.
std::vector<DuplicateGroup> find_similar_groups(const std::vector<std::string>& roots,
                                                std::uint32_t threshold, std::size_t max_images);

Result<std::vector<DuplicateGroup>> find_similar_images(const std::string& path,
                                                        std::uint32_t threshold);

// The photo folders of the home folder that exist, at threshold 10.
Result<GroupScan> scan_personal_similar();

}  // namespace tolvaris
