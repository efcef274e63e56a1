// Empty, truncated and foreign files named like images, through every command that opens
// images: each is refused with the command's own text and the process lives on.
#include <gtest/gtest.h>

#include <vips/vips.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/vips_image.h"
#include "support/call.h"
#include "support/fixture.h"

using namespace tolvaris;
using namespace tolvaris::test;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

const char* const EXTENSIONS[] = {"jpg", "jpeg", "png", "gif", "bmp", "tif", "tiff", "webp"};

// A 24-bit BMP by hand: libvips has no BMP writer of its own.
std::string bmp_bytes(int w, int h) {
  const int row = (w * 3 + 3) / 4 * 4;
  const std::uint32_t data = static_cast<std::uint32_t>(row * h);
  std::string b;
  auto u16 = [&](std::uint32_t v) {
    b += static_cast<char>(v & 0xFF), b += static_cast<char>(v >> 8 & 0xFF);
  };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  b += "BM";
  u32(54 + data), u32(0), u32(54);
  u32(40), u32(static_cast<std::uint32_t>(w)), u32(static_cast<std::uint32_t>(h)), u16(1), u16(24);
  u32(0), u32(data), u32(2835), u32(2835), u32(0), u32(0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < row; ++x) b += static_cast<char>((x * 7 + y * 13) & 0xFF);
  }
  return b;
}

// The bytes of a small real picture saved in the format of `ext`.
std::string picture_bytes(const std::string& dir, const std::string& ext) {
  if (ext == "bmp") return bmp_bytes(32, 24);
  EXPECT_TRUE(vips_ready());
  VipsImage* img = nullptr;
  EXPECT_EQ(vips_xyz(&img, 32, 24, nullptr), 0);
  VipsRef xy(img);
  VipsImage* u8 = nullptr;
  EXPECT_EQ(vips_cast_uchar(xy.get(), &u8, nullptr), 0);
  VipsRef pic(u8);
  std::string path = dir + "/real." + ext;
  EXPECT_EQ(vips_image_write_to_file(pic.get(), path.c_str(), nullptr), 0) << vips_error_buffer();
  return read_text(path);
}

struct OddFile {
  std::string path;
  bool unreadable;  // empty or foreign: nothing in it can be read
};

// For each extension: an empty file, prefixes of a real picture cut inside and around its
// header, half of it and all but its last byte, and a file of foreign bytes.
std::vector<OddFile> write_odd_files(const std::string& dir, const std::string& scratch) {
  std::vector<OddFile> out;
  for (std::string ext : EXTENSIONS) {
    std::string real = picture_bytes(scratch, ext);
    EXPECT_GT(real.size(), 40u) << ext;
    std::vector<std::size_t> cuts = {0,
                                     1,
                                     2,
                                     3,
                                     4,
                                     6,
                                     7,
                                     8,
                                     12,
                                     13,
                                     16,
                                     19,
                                     20,
                                     25,
                                     26,
                                     32,
                                     33,
                                     40,
                                     real.size() / 2,
                                     real.size() - 1};
    for (std::size_t cut : cuts) {
      std::string path = dir + "/cut" + std::to_string(cut) + "." + ext;
      write_text(path, real.substr(0, cut));
      out.push_back({path, cut == 0});
    }
    std::string foreign = dir + "/foreign." + ext;
    write_text(foreign, std::string(real.size(), 'z'));
    out.push_back({foreign, true});
  }
  return out;
}

class OddImageFiles : public CommandTest {};

TEST_F(OddImageFiles, ThumbAndDimsRefuseThemWithTheirTexts) {
  TempDir scratch;
  std::string dir = fx.home + "/Pictures";
  auto odd = write_odd_files(dir, scratch.path());
  for (const auto& f : odd) {
    SCOPED_TRACE(f.path);
    // A cut past the header may still give the size, or even a picture; anything else is
    // refused with the command's text.
    auto dims = call(dispatcher, "image_dims", json{{"path", f.path}});
    if (f.unreadable) {
      EXPECT_FALSE(dims.ok);
    }
    EXPECT_EQ(dims.payload, dims.ok ? "[32,24]" : "Could not read image size");
    auto thumb = call(dispatcher, "image_thumb", json{{"path", f.path}});
    if (f.unreadable) {
      EXPECT_FALSE(thumb.ok);
    }
    if (!thumb.ok) {
      EXPECT_EQ(thumb.payload, "Could not read image");
    }
  }
  // The real pictures still open, so the refusal is of the odd files only.
  for (std::string ext : EXTENSIONS) {
    SCOPED_TRACE(ext);
    std::string path = dir + "/whole." + ext;
    write_text(path, picture_bytes(scratch.path(), ext));
    auto dims = call(dispatcher, "image_dims", json{{"path", path}});
    EXPECT_TRUE(dims.ok) << dims.payload;
    EXPECT_EQ(dims.payload, "[32,24]");
    EXPECT_TRUE(call(dispatcher, "image_thumb", json{{"path", path}}).ok);
  }
}

TEST_F(OddImageFiles, LookAlikeScansPassThemOver) {
  TempDir scratch;
  write_odd_files(fx.home + "/Pictures", scratch.path());
  write_odd_files(fx.home + "/Downloads", scratch.path());
  // One real pair of another picture, so the answer shows the scans went on to the end.
  VipsImage* img = nullptr;
  ASSERT_EQ(vips_gaussnoise(&img, 64, 48, nullptr), 0);
  VipsRef noise(img);
  VipsImage* u8 = nullptr;
  ASSERT_EQ(vips_cast_uchar(noise.get(), &u8, nullptr), 0);
  VipsRef pic(u8);
  ASSERT_EQ(vips_image_write_to_file(pic.get(), (fx.home + "/Pictures/pair-a.png").c_str(),
                                     nullptr),
            0);
  fs::copy_file(fx.home + "/Pictures/pair-a.png", fx.home + "/Downloads/pair-b.png");

  auto has_pair = [](const json& groups) {
    for (const auto& g : groups) {
      for (const auto& f : g["files"]) {
        std::string name = f["name"];
        EXPECT_TRUE(f["size"] != 0 && !name.starts_with("foreign.")) << name;
      }
      if (g["files"].size() == 2 && g["files"][0]["name"] != g["files"][1]["name"] &&
          std::string(g["files"][0]["name"]).starts_with("pair-") &&
          std::string(g["files"][1]["name"]).starts_with("pair-")) {
        return true;
      }
    }
    return false;
  };
  auto both = call(dispatcher, "find_similar_images", json{{"path", fx.home}});
  ASSERT_TRUE(both.ok) << both.payload;
  EXPECT_TRUE(has_pair(both.json())) << both.payload;

  auto personal = call(dispatcher, "scan_personal_similar");
  ASSERT_TRUE(personal.ok) << personal.payload;
  json j = personal.json();
  EXPECT_EQ(j["root"], "Pictures \u00B7 Downloads");
  EXPECT_TRUE(has_pair(j["groups"])) << personal.payload;
}

}  // namespace
