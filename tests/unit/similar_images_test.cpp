// Look-alike images: decoding by extension, the gradient hash, greedy grouping and its caps.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "files/similar_images.h"
#include "files/thumbnails.h"
#include "lib/dir_size.h"
#include "lib/scan_state.h"
#include "lib/walker.h"
#include "platform/images.h"
#include "support/fixture.h"
#include "support/pictures.h"
#include "support/reference_walk.h"

using namespace tolvaris;
using tolvaris::test::Pixels;
using tolvaris::test::resized;
using tolvaris::test::walk_scan_roots;
namespace fs = std::filesystem;

namespace {

using Pixel = std::function<std::array<std::uint8_t, 3>(int x, int y)>;

Pixels make_image(int w, int h, const Pixel& px) {
  Pixels img(w, h, 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      auto c = px(x, y);
      for (int b = 0; b < 3; ++b) img.at(x, y, b) = c[static_cast<std::size_t>(b)];
    }
  }
  return img;
}

void save(const Pixels& img, const std::string& path) { test::save_pixels(img, path); }

// Smooth waves with structure along x: a picture and its mirror image hash far apart.
std::array<std::uint8_t, 3> waves(int x, int y, int w, int h) {
  double fx = static_cast<double>(x) / w, fy = static_cast<double>(y) / h;
  double v = 128 + 60 * std::sin(fx * 9.0 + fy * 2.0) + 50 * std::cos(fx * fx * 14.0 - fy * 3.0);
  auto c = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
  return {c, static_cast<std::uint8_t>(255 - c / 2), static_cast<std::uint8_t>(c / 3)};
}

Pixel photo(int w, int h) {
  return [=](int x, int y) { return waves(x, y, w, h); };
}
Pixel mirrored(int w, int h) {
  return [=](int x, int y) { return waves(w - 1 - x, y, w, h); };
}

std::uint64_t size_of(const std::string& p) { return fs::file_size(p); }

std::uint32_t crc32(const std::string& data) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

PerceptualHash bits(std::uint64_t v) {
  PerceptualHash h;
  for (int i = 0; i < 8; ++i) h.bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
  return h;
}

}  // namespace

TEST(SimilarImages, ThresholdIsClampedToTwoToTwenty) {
  const std::pair<std::uint32_t, unsigned> cases[] = {{0, 2},   {1, 2},   {2, 2},
                                                      {10, 10}, {20, 20}, {50, 20}};
  for (auto [given, limit] : cases) EXPECT_EQ(similarity_limit(given), limit) << given;
}

TEST(SimilarImages, ExtensionsPickTheLoader) {
  const std::pair<const char*, bool> cases[] = {
      {"a.jpg", true},  {"a.JPG", true},   {"b.jpeg", true},     {"c.PNG", true},
      {"d.gif", true},  {"e.bmp", true},   {"f.tif", true},      {"g.TIFF", true},
      {"h.webp", true}, {"i.heic", false}, {"j.heif", false},    {"k.svg", false},
      {".png", false},  {"noext", false},  {"x.png.txt", false}, {"dir.png/file", false}};
  for (auto [name, ok] : cases) EXPECT_EQ(image_format(name).has_value(), ok) << name;
  EXPECT_FALSE(file_extension("bad.\xff\xfe").has_value());
}

TEST(SimilarImages, GroupingComparesWithTheFirstMemberOnlyAndDropsSingles) {
  // d(A,B) = 8, d(A,C) = 12, d(B,C) = 4: at limit 10, C only meets A and stays alone.
  std::vector<HashedImage> imgs = {
      {"/p/A", "A", Bytes{100}, bits(0)},
      {"/p/B", "B", Bytes{300}, bits(0xFF)},
      {"/p/C", "C", Bytes{50}, bits(0xFFF)},
      {"/p/D", "D", Bytes{300}, bits(0xFFF)},  // same hash as C: joins C's group
  };
  auto groups = group_similar(imgs, 10);
  ASSERT_EQ(groups.size(), 2u);
  // The C group wastes 50, the A group 100: the A group first; largest file first within each,
  // equal sizes in hashing order.
  EXPECT_EQ(groups[0].files[0].name, "B");
  EXPECT_EQ(groups[0].files[1].name, "A");
  EXPECT_EQ(groups[0].size, Bytes{300});
  EXPECT_EQ(groups[0].wasted, Bytes{100});
  EXPECT_EQ(groups[1].files[0].name, "D");
  EXPECT_EQ(groups[1].wasted, Bytes{50});
  EXPECT_TRUE(group_similar(imgs, 2).size() == 1u);  // only C and D at distance 0
}

TEST(SimilarImages, AResizedCopyGroupsAndADifferentPictureDoesNot) {
  test::TempDir dir;
  Pixels big = make_image(1024, 768, photo(1024, 768));
  save(big, dir / "photos/big.jpg");
  save(resized(big, 0.25), dir / "photos/sub/small.png");
  save(big, dir / "photos/same.JPG");
  save(make_image(1024, 768, mirrored(1024, 768)), dir / "photos/other.jpg");
  {
    auto h = [&](const std::string& p, ImageFormat f) {
      return gradient_hash(*decode_grey_for_hash(p, f));
    };
    PerceptualHash a = h(dir / "photos/big.jpg", ImageFormat::Jpeg);
    EXPECT_LE(a.distance(h(dir / "photos/sub/small.png", ImageFormat::Png)), 4u);
    EXPECT_GT(a.distance(h(dir / "photos/other.jpg", ImageFormat::Jpeg)), 20u);
  }
  // Never seen: a hidden folder, a photo library, a text file named like an image.
  save(big, dir / "photos/.thumbs/copy.jpg");
  save(big, dir / "photos/Trip.photoslibrary/copy.jpg");
  test::write_text(dir / "photos/notes.png", "not a picture");
  begin_scan();
  auto r = find_similar_images(dir / "photos", 10);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(SCAN_DONE.load(), 4u);  // the four decodable images
  ASSERT_EQ(r.value().size(), 1u);
  const auto& g = r.value()[0];
  std::vector<std::string> names;
  for (const auto& f : g.files) names.push_back(f.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"big.jpg", "same.JPG", "small.png"}));
  EXPECT_EQ(g.size, g.files[0].size);
  EXPECT_GE(g.files[0].size, g.files[1].size);
  EXPECT_GE(g.files[1].size, g.files[2].size);
  EXPECT_EQ(g.wasted, g.files[1].size + g.files[2].size);
  for (const auto& f : g.files) EXPECT_EQ(f.size, Bytes{size_of(f.path)});

  auto missing = find_similar_images(dir / "nope", 10);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Path not found: " + (dir / "nope"));
}

TEST(SimilarImages, JpegsAreDecodedAtReducedSize) {
  const std::tuple<std::uint32_t, std::uint32_t, int> cases[] = {
      {4000, 3000, 8},
      {2048, 100, 8},
      {2047, 100, 8},
      {2040, 100, 4},
      {600, 400, 2},
      {300, 300, 1},
      {100, 100, 1},
      // Never a factor larger than a side: the image library would end the process.
      {1, 1000, 1},
      {7, 3000, 4},
      {3000, 1, 1}};
  for (auto [w, h, s] : cases) EXPECT_EQ(jpeg_shrink_for(w, h), s) << w << "x" << h;
  test::TempDir dir;
  save(make_image(2000, 1000,
                  [](int x, int y) {
                    auto v = static_cast<std::uint8_t>((x ^ y) & 0xff);
                    return std::array<std::uint8_t, 3>{v, v, v};
                  }),
       dir / "p.jpg");
  auto grey = decode_grey_for_hash(dir / "p.jpg", ImageFormat::Jpeg);
  ASSERT_TRUE(grey.has_value());
  EXPECT_EQ(grey->width, 500u);
  EXPECT_EQ(grey->height, 250u);
  // A one-pixel-wide photo is decoded in full.
  save(make_image(1, 1000,
                  [](int, int y) {
                    auto v = static_cast<std::uint8_t>(y & 0xff);
                    return std::array<std::uint8_t, 3>{v, v, v};
                  }),
       dir / "line.jpg");
  auto line = decode_grey_for_hash(dir / "line.jpg", ImageFormat::Jpeg);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->width, 1u);
  EXPECT_EQ(line->height, 1000u);
}

TEST(SimilarImages, HugeHeadersAndNonFilesAreSkippedNotDecoded) {
  test::TempDir dir;
  // A PNG whose header claims 100000 x 100000 pixels.
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr("IHDR", 4);
  for (std::uint32_t v : {100000u, 100000u}) {
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<char>((v >> s) & 0xff));
  }
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  auto chunk = [&](const std::string& type_and_data) {
    std::uint32_t len = static_cast<std::uint32_t>(type_and_data.size() - 4);
    for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<char>((len >> s) & 0xff));
    png += type_and_data;
    std::uint32_t crc = crc32(type_and_data);
    for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<char>((crc >> s) & 0xff));
  };
  chunk(ihdr);
  chunk(std::string("IDAT\x78\x9c\x03\x00\x00\x00\x00\x01", 12));
  chunk("IEND");
  test::write_text(dir / "bomb/bomb.png", png);
  if (!test::running_under_wine()) {  // skipped below, with the reason
    EXPECT_EQ(image_size(dir / "bomb/bomb.png"), (ImageSize{100000, 100000}));
  }
  EXPECT_FALSE(decode_grey_for_hash(dir / "bomb/bomb.png", ImageFormat::Png).has_value());

#ifndef _WIN32
  // A FIFO named like a photo must not hang the scan (Windows keeps no FIFOs among files).
  ASSERT_TRUE(test::make_fifo(dir / "bomb/x.jpg"));
#endif
  Pixels img = make_image(64, 48, photo(64, 48));
  save(img, dir / "bomb/a.png");
  save(img, dir / "bomb/b.png");
  begin_scan();
  auto groups = find_similar_groups({dir / "bomb"}, 10, SIMILAR_MAX_IMAGES);
  EXPECT_EQ(SCAN_DONE.load(), 2u);
  EXPECT_EQ(groups.size(), 1u);
  if (test::running_under_wine())
    GTEST_SKIP() << "wine: its PNG decoder decodes the whole picture on opening, so a huge "
                    "header's size is never read";
}

TEST(SimilarImages, StopsAtTheImageCapAndOnCancel) {
  test::TempDir dir;
  Pixels tiny = make_image(12, 9, photo(12, 9));
  save(tiny, dir / "many/seed.png");
  for (int i = 0; i < 70; ++i) {
    fs::copy_file(dir / "many/seed.png",
                  dir / ("many/d" + std::to_string(i % 10) + "_" + std::to_string(i) + ".png"));
  }
  begin_scan();
  // The cap made small so the test stays quick; the walk stops once it is reached.
  auto groups = find_similar_groups({dir / "many"}, 2, 50);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].files.size(), 50u);
  EXPECT_EQ(SCAN_DONE.load(), 50u);
  // Decoded side by side, taken in walk order: the first fifty of the walk, in that order.
  std::vector<std::string> walked, grouped;
  walk(dir / "many", [&](const WalkEntry& e) {
    if (e.type == EntryType::File && walked.size() < 50) walked.emplace_back(e.path);
    return WalkAction::Continue;
  });
  for (const auto& f : groups[0].files) grouped.push_back(f.path);
  EXPECT_EQ(grouped, walked);

  begin_scan();
  cancel_scan();
  EXPECT_TRUE(find_similar_groups({dir / "many"}, 2, SIMILAR_MAX_IMAGES).empty());
  EXPECT_EQ(SCAN_DONE.load(), 0u);
}

namespace {

// The search done one image at a time, as a plain loop: walk, decode, hash, stop at the cap.
std::vector<DuplicateGroup> one_by_one(const std::vector<std::string>& roots,
                                       std::uint32_t threshold, std::size_t max_images) {
  std::vector<HashedImage> hashed;
  walk_scan_roots(roots, [&](const WalkEntry& e) {
    if (hashed.size() >= max_images) return false;
    auto format = image_format(e.path);
    if (e.type != EntryType::File || !format) return true;
    if (auto grey = decode_grey_for_hash(std::string(e.path), *format)) {
      hashed.push_back(
          HashedImage{std::string(e.path), std::string(e.name), e.info.size, gradient_hash(*grey)});
    }
    return true;
  });
  return group_similar(hashed, similarity_limit(threshold));
}

// Each group as (size, wasted, then path and size of each file), in answer order.
std::vector<std::vector<std::string>> shape(const std::vector<DuplicateGroup>& groups) {
  std::vector<std::vector<std::string>> out;
  for (const auto& g : groups) {
    out.push_back({std::to_string(g.size.count()), std::to_string(g.wasted.count())});
    for (const auto& f : g.files) {
      out.back().push_back(f.path + " " + f.name + " " + std::to_string(f.size.count()));
    }
  }
  return out;
}

}  // namespace

TEST(SimilarImages, DecodedSideBySideTheAnswerIsTheOneByOneAnswer) {
  test::TempDir dir;
  // Big and small pictures mixed, so decodes finish out of walk order; unreadable files in
  // between; look-alikes of several scenes spread over folders.
  std::vector<Pixels> scenes;
  for (int k = 0; k < 4; ++k) {
    scenes.push_back(make_image(320, 240, [k](int x, int y) {
      return waves(k % 2 ? 319 - x : x, k / 2 ? 239 - y : y, 320, 240);
    }));
  }
  for (int i = 0; i < 36; ++i) {
    std::string folder = dir / ("shots/d" + std::to_string(i % 5) + (i % 3 ? "/deep" : ""));
    const Pixels& scene = scenes[static_cast<std::size_t>(i % 4)];
    std::string name = folder + "/p" + std::to_string(i);
    if (i % 7 == 3) {
      test::write_text(name + ".jpg", "not a picture");
    } else if (i % 5 == 0) {
      save(resized(scene, 6.0), name + ".jpg");  // 1920 x 1440
    } else {
      save(resized(scene, 0.5 + 0.1 * (i % 4)), name + (i % 2 ? ".png" : ".jpeg"));
    }
  }
  // A skipped folder, and roots that reach the same folders: a link into the tree (on Windows,
  // where a link takes a privilege, the folder itself), one of its folders, then the whole tree.
  save(scenes[0], dir / "shots/d2/node_modules/p.png");
#ifdef _WIN32
  const std::string into_d1 = dir / "shots/d1";
#else
  fs::create_directory_symlink(dir / "shots/d1", dir / "into-d1");
  const std::string into_d1 = dir / "into-d1";
#endif
  const std::vector<std::string> roots = {into_d1, dir / "shots/d3", dir / "shots"};
  for (std::size_t cap : {std::size_t{5}, std::size_t{17}, SIMILAR_MAX_IMAGES}) {
    for (std::uint32_t threshold : {2u, 10u, 20u}) {
      SCOPED_TRACE("cap " + std::to_string(cap) + ", threshold " + std::to_string(threshold));
      auto expected = shape(one_by_one(roots, threshold, cap));
      ASSERT_FALSE(expected.empty());
      begin_scan();
      EXPECT_EQ(shape(find_similar_groups(roots, threshold, cap)), expected);
      EXPECT_EQ(SCAN_DONE.load(), std::min<std::size_t>(cap, 31));  // the decodable images
    }
  }
}

TEST(SimilarImages, PersonalPhotoFolders) {
  test::FixtureHome home;
  auto none = scan_personal_similar();
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "No photo folders found.");
  Pixels img = make_image(64, 48, photo(64, 48));
  save(img, home.home + "/Pictures/a.png");
  save(img, home.home + "/Downloads/b.png");
  begin_scan();
  auto r = scan_personal_similar();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().root, "Pictures \u00B7 Downloads");
  ASSERT_EQ(r.value().groups.size(), 1u);
  EXPECT_EQ(r.value().groups[0].files.size(), 2u);
  home.env.set("USERPROFILE", std::nullopt);
  home.env.set("HOME", std::nullopt);
  auto homeless = scan_personal_similar();
  ASSERT_FALSE(homeless.ok());
  EXPECT_EQ(homeless.error(), "Couldn't locate your home folder.");
}

// In a fresh process, a scan whose decoders never get an image must not shut down libvips
// before anything started it (that crashed the whole program).
TEST(SimilarImagesDeathTest, AScanWithNoImageInAFreshProcessEndsNormally) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::TempDir dir;
  const std::string folder = dir / "no-images";
  fs::create_directory(test::native_path(folder));
  EXPECT_EXIT(
      {
        auto groups = find_similar_images(folder, 10);
        std::_Exit(groups.ok() && groups.value().empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
