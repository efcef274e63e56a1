// Thumbnails as data URLs, image sizes from the header, and the common folders.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "files/common_dirs.h"
#include "files/thumbnails.h"
#include "support/fixture.h"
#include "support/pictures.h"

using namespace tolvaris;
namespace fs = std::filesystem;

namespace {

constexpr const char* PREFIX = "data:image/jpeg;base64,";
constexpr const char* BASE64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A plain picture of that size saved under `path`; with alpha when `bands` is 4.
void save_picture(const std::string& path, int w, int h, int bands = 3) {
  test::save_pixels(test::noise(w, h, bands), path);
}

// The picture of a thumbnail's data URL; none when it holds no JPEG.
std::optional<test::Pixels> picture_of(const std::string& url) {
  EXPECT_EQ(url.rfind(PREFIX, 0), 0u);
  std::string bytes;
  std::uint32_t acc = 0;
  int held = 0;
  for (char c : std::string_view(url).substr(std::string_view(PREFIX).size())) {
    const char* at = std::strchr(BASE64, c);
    if (c == '=' || c == '\0' || at == nullptr) break;
    acc = acc << 6 | static_cast<std::uint32_t>(at - BASE64);
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes += static_cast<char>(acc >> held & 0xFF);
    }
  }
  return test::load_jpeg(bytes);
}

struct Decoded {
  int width = 0, height = 0, bands = 0;
};

Decoded decode_url(const std::string& url) {
  auto p = picture_of(url);
  return p ? Decoded{p->width, p->height, p->bands} : Decoded{};
}

// A black `w` x `h` picture with a white block in its stored top-left corner (a quarter of each
// side), saved as a JPEG tagged with EXIF `orientation`.
void save_oriented(const std::string& path, int w, int h, int orientation) {
  test::Pixels p(w, h, 3);
  for (int y = 0; y < h / 4; ++y) {
    for (int x = 0; x < w / 4; ++x) {
      for (int b = 0; b < 3; ++b) p.at(x, y, b) = 255;
    }
  }
  test::save_pixels(p, path, orientation);
}

// Which corner of a thumbnail is bright: "tl", "tr", "bl" or "br" ("" when none stands out).
std::string bright_corner(const std::string& url) {
  std::string corner;
  if (auto img = picture_of(url)) {
    int w = img->width, h = img->height;
    const std::pair<const char*, std::pair<int, int>> spots[] = {{"tl", {1, 1}},
                                                                 {"tr", {w - 2, 1}},
                                                                 {"bl", {1, h - 2}},
                                                                 {"br", {w - 2, h - 2}}};
    for (const auto& [name, at] : spots) {
      if (img->at(at.first, at.second, 0) > 128) corner += name;
    }
  }
  return corner;
}
}  // namespace

TEST(Thumbnails, EdgeAndSize) {
  const std::pair<std::uint32_t, std::uint32_t> edges[] = {
      {0, 48}, {20, 48}, {48, 48}, {160, 160}, {1000, 512}};
  for (auto [max, edge] : edges) EXPECT_EQ(thumb_edge(max), edge) << max;
  struct Case {
    std::uint32_t w, h, edge, tw, th;
  };
  const Case cases[] = {{4000, 3000, 160, 160, 120},
                        {100, 50, 160, 160, 80},
                        {1, 1000, 48, 1, 48},
                        {3, 2, 48, 48, 32},
                        {1000, 3, 48, 48, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(thumb_size(c.w, c.h, c.edge), (ImageSize{c.tw, c.th})) << c.w << "x" << c.h;
  }
}

TEST(Thumbnails, ThumbnailsHaveTheExactSizeAndAreOpaqueJpegs) {
  test::TempDir dir;
  save_picture(dir / "wide.png", 100, 50, 4);
  save_picture(dir / "tall.jpg", 1, 1000);
  save_picture(dir / "thin.jpg", 7, 1000);
  save_picture(dir / "photo.JPG", 800, 600);
  struct Case {
    const char* file;
    std::uint32_t max;
    int w, h;
  };
  const Case cases[] = {{"wide.png", 160, 160, 80},    {"tall.jpg", 0, 1, 48},
                        {"tall.jpg", 512, 1, 512},     {"thin.jpg", 160, 1, 160},
                        {"photo.JPG", 1000, 512, 384}, {"photo.JPG", 160, 160, 120}};
  for (const auto& c : cases) {
    auto r = image_thumb(dir / c.file, c.max);
    ASSERT_TRUE(r.ok()) << c.file << ": " << r.error();
    Decoded d = decode_url(r.value());
    EXPECT_EQ(d.width, c.w) << c.file;
    EXPECT_EQ(d.height, c.h) << c.file;
    EXPECT_EQ(d.bands, 3) << c.file;
  }
}

TEST(Thumbnails, JpegShrinkIsTheLargestReductionThatStillCoversTheThumbnail) {
  struct Case {
    std::uint32_t w, h, tw, th;
    int shrink;
  };
  const Case cases[] = {
      {6000, 4000, 160, 107, 8},                         // 750 x 500
      {6000, 4000, 512, 341, 8},                         // 750 x 500 still covers 512
      {4001, 2999, 512, 384, 4},                         // 500 x 374 falls short; 1000 x 749
      {1000, 750, 160, 120, 4},                          // 125 x 93 falls short; 250 x 187
      {1024, 768, 512, 384, 2},                          // exactly covered
      {1023, 767, 512, 384, 1},                          // halved, 511 x 383: the sides round down
      {1000, 1000, 512, 512, 1}, {100, 50, 160, 80, 1},  // enlarged
      {4096, 10, 512, 1, 8},                             // 512 x 1
      {16, 4096, 2, 512, 8},                             // 2 x 512
      {1, 1000, 1, 48, 1},   // a side narrower than the factor cannot be reduced
      {7, 1000, 1, 143, 4},  // 1 x 250
  };
  for (const auto& c : cases) {
    EXPECT_EQ(thumb_jpeg_shrink(c.w, c.h, c.tw, c.th), c.shrink)
        << c.w << "x" << c.h << " to " << c.tw << "x" << c.th;
  }
}

TEST(Thumbnails, LargeJpegsShrunkOnLoadKeepTheirThumbnailSizes) {
  test::TempDir dir;
  // 12 MP with odd sides, so every reduction rounds.
  save_picture(dir / "big.jpg", 4001, 2999);
  struct Case {
    std::uint32_t max;
    int w, h;
  };
  const Case cases[] = {{0, 48, 36}, {160, 160, 120}, {480, 480, 360}, {512, 512, 384}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max);
    auto expected = thumb_size(4001, 2999, thumb_edge(c.max));
    EXPECT_EQ(expected,
              (ImageSize{static_cast<std::uint32_t>(c.w), static_cast<std::uint32_t>(c.h)}));
    auto r = image_thumb(dir / "big.jpg", c.max);
    ASSERT_TRUE(r.ok()) << r.error();
    Decoded d = decode_url(r.value());
    EXPECT_EQ(d.width, c.w);
    EXPECT_EQ(d.height, c.h);
    EXPECT_EQ(d.bands, 3);
  }
}

TEST(Thumbnails, PhotosAreShownUprightInTheirUprightProportions) {
  if (test::running_under_wine())
    GTEST_SKIP() << "wine: WIC reads no JPEG orientation and its flip-rotator does not turn";
  test::TempDir dir;
  // Where the stored top-left corner appears once the picture is turned upright.
  const std::pair<int, const char*> orientations[] = {{1, "tl"}, {2, "tr"}, {3, "br"}, {4, "bl"},
                                                      {5, "tl"}, {6, "tr"}, {7, "br"}, {8, "bl"}};
  for (auto [o, corner] : orientations) {
    SCOPED_TRACE(o);
    bool quarter = o >= 5;
    std::string wide = dir / ("wide-" + std::to_string(o) + ".jpg");
    save_oriented(wide, 64, 32, o);
    auto dims = image_dims(wide);
    ASSERT_TRUE(dims.ok());
    using Dims = ImageSize;
    EXPECT_EQ(dims.value(), (quarter ? Dims{32, 64} : Dims{64, 32}));
    for (std::uint32_t max : {48u, 160u}) {
      auto r = image_thumb(wide, max);
      ASSERT_TRUE(r.ok()) << r.error();
      Decoded d = decode_url(r.value());
      int w = static_cast<int>(max), h = static_cast<int>(max / 2);
      if (quarter) std::swap(w, h);
      EXPECT_EQ(d.width, w) << max;
      EXPECT_EQ(d.height, h) << max;
      EXPECT_EQ(bright_corner(r.value()), corner) << max;
    }
    // A square keeps its square, whatever the turn.
    std::string square = dir / ("square-" + std::to_string(o) + ".jpg");
    save_oriented(square, 100, 100, o);
    auto r = image_thumb(square, 160);
    ASSERT_TRUE(r.ok()) << r.error();
    Decoded d = decode_url(r.value());
    EXPECT_EQ(d.width, 160);
    EXPECT_EQ(d.height, 160);
    EXPECT_EQ(bright_corner(r.value()), corner);
  }
  // A large portrait photo stored on its side is reduced on load and still comes out upright.
  std::string big = dir / "big-6.jpg";
  save_oriented(big, 4001, 2999, 6);
  for (auto [max, w, h] : {std::tuple{160u, 120, 160}, std::tuple{480u, 360, 480}}) {
    auto r = image_thumb(big, max);
    ASSERT_TRUE(r.ok()) << r.error();
    Decoded d = decode_url(r.value());
    EXPECT_EQ(d.width, w) << max;
    EXPECT_EQ(d.height, h) << max;
    EXPECT_EQ(bright_corner(r.value()), "tr") << max;
  }
  EXPECT_EQ(image_dims(big).value(), (ImageSize{2999, 4001}));
}

TEST(Thumbnails, UnreadableImagesFailWithTheirTexts) {
  test::TempDir dir;
  save_picture(dir / "real.png", 40, 30);
  fs::copy_file(dir / "real.png", dir / "photo.heic");
  fs::copy_file(dir / "real.png", dir / "photo.HEIF");
  fs::copy_file(dir / "real.png", dir / "wrongly-named.jpg");
  test::write_text(dir / "text.png", "just words");
  for (const char* f :
       {"photo.heic", "photo.HEIF", "text.png", "missing.png", "wrongly-named.jpg", "real.svg"}) {
    auto t = image_thumb(dir / f, 160);
    ASSERT_FALSE(t.ok()) << f;
    EXPECT_EQ(t.error(), "Could not read image") << f;
    if (std::string(f) == "real.svg" || std::string(f) == "wrongly-named.jpg") continue;
    auto d = image_dims(dir / f);
    ASSERT_FALSE(d.ok()) << f;
    EXPECT_EQ(d.error(), "Could not read image size") << f;
  }
  auto dims = image_dims(dir / "real.png");
  ASSERT_TRUE(dims.ok());
  EXPECT_EQ(dims.value(), (ImageSize{40, 30}));
}

TEST(Thumbnails, EveryListedFormatLoadsByItsExtension) {
  test::TempDir dir;
  for (const char* name : {"a.jpg", "b.jpeg", "c.png", "d.gif", "e.tif", "f.tiff", "g.webp"}) {
    if (std::string_view(name) == "g.webp" && test::running_under_wine()) continue;  // below
    save_picture(dir / name, 30, 20);
    auto dims = image_dims(dir / name);
    ASSERT_TRUE(dims.ok()) << name;
    EXPECT_EQ(dims.value(), (ImageSize{30, 20})) << name;
    if (std::string_view(name) == "d.gif" && test::running_under_wine()) continue;  // below
    EXPECT_TRUE(image_thumb(dir / name, 48).ok()) << name;
  }
  // A PNG named .gif is read by the GIF loader only, and so fails.
  fs::copy_file(dir / "c.png", dir / "png-inside.gif");
  EXPECT_FALSE(image_dims(dir / "png-inside.gif").ok());
  if (test::running_under_wine())
    GTEST_SKIP() << "wine: WIC has no WebP decoder, and its format converter makes no 24-bit RGB "
                    "of a GIF's palette pixels";
}

TEST(Thumbnails, BmpThroughItsOwnLoaderOnly) {
  test::TempDir dir;
  // A 2 x 1, 24-bit BMP.
  std::string bmp = std::string("BM") + std::string("\x3e\x00\x00\x00", 4) + std::string(4, '\0') +
                    std::string("\x36\x00\x00\x00", 4) + std::string("\x28\x00\x00\x00", 4) +
                    std::string("\x02\x00\x00\x00\x01\x00\x00\x00\x01\x00\x18\x00", 12) +
                    std::string(24, '\0') + std::string("\xff\x00\x00\x00\xff\x00\x00\x00", 8);
  test::write_text(dir / "tiny.bmp", bmp);
  auto dims = image_dims(dir / "tiny.bmp");
  if (!dims.ok()) GTEST_SKIP() << "this image library has no BMP loader";
  EXPECT_EQ(dims.value(), (ImageSize{2, 1}));
  // Content that is not a BMP is not handed to the catch-all loader under a .bmp name.
  save_picture(dir / "real.png", 8, 8);
  fs::copy_file(dir / "real.png", dir / "fake.bmp");
  EXPECT_FALSE(image_dims(dir / "fake.bmp").ok());
}

TEST(CommonDirs, ExistingFoldersInTableOrder) {
  test::FixtureHome home;
  for (const char* d : {"Music", "Pictures", "Documents", "Desktop", "Downloads", "Videos"}) {
    fs::create_directories(home.home + "/" + d);
  }
  test::write_text(home.home + "/Movies", "a file, not a folder");
  std::vector<std::string> names;
  for (const auto& c : common_dirs()) {
    names.push_back(c.name);
    EXPECT_EQ(c.path, c.name == "Home" ? home.home : home.home + test::FixtureHome::SEP + c.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Home", "Downloads", "Desktop", "Documents",
                                             "Pictures", "Music"}));
  home.env.set("USERPROFILE", std::nullopt);
  home.env.set("HOME", std::nullopt);
  EXPECT_TRUE(common_dirs().empty());
}
