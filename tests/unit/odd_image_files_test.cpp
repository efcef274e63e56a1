// Empty, truncated and foreign files named like images, through every command that opens
// images: each is refused with the command's own text and the process lives on.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/call.h"
#include "support/fixture.h"
#include "support/pictures.h"

using namespace tolvaris;
using namespace tolvaris::test;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

const char* const EXTENSIONS[] = {"jpg", "jpeg", "png", "gif", "bmp", "tif", "tiff", "webp"};

// The bytes of a small real picture saved in the format of `ext`.
std::string picture_bytes(const std::string& dir, const std::string& ext) {
  if (ext == "bmp") return rgb_bmp(32, 24);
  std::string path = dir + "/real." + ext;
  save_gradient(path, 32, 24);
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
    if (ext == "webp" && running_under_wine()) continue;  // skipped below, with the reason
    SCOPED_TRACE(ext);
    std::string path = dir + "/whole." + ext;
    write_text(path, picture_bytes(scratch.path(), ext));
    auto dims = call(dispatcher, "image_dims", json{{"path", path}});
    EXPECT_TRUE(dims.ok) << dims.payload;
    EXPECT_EQ(dims.payload, "[32,24]");
    if (ext == "gif" && running_under_wine()) continue;  // below
    EXPECT_TRUE(call(dispatcher, "image_thumb", json{{"path", path}}).ok);
  }
  if (running_under_wine())
    GTEST_SKIP() << "wine: WIC has no WebP decoder, and its format converter makes no 24-bit RGB "
                    "of a GIF's palette pixels";
}

TEST_F(OddImageFiles, LookAlikeScansPassThemOver) {
  TempDir scratch;
  write_odd_files(fx.home + "/Pictures", scratch.path());
  write_odd_files(fx.home + "/Downloads", scratch.path());
  // One real pair of another picture, so the answer shows the scans went on to the end.
  save_pixels(noise(64, 48, 1), fx.home + "/Pictures/pair-a.png");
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
