// The duplicate, look-alike and image commands through the dispatcher: JSON in, JSON out.
#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "lib/scan_state.h"
#include "support/call.h"
#include "support/fixture.h"
#include "support/pictures.h"

using namespace tolvaris;
using namespace tolvaris::test;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class DuplicateCommands : public CommandTest {};

// A path a test writes with "/" as the answers spell it: the system's separators, as a JSON
// text.
std::string in_json(const std::string& path) { return json(sys_path(path)).dump(); }

void save_png(const std::string& path, int w, int h) {
  fs::create_directories(native_path(path).parent_path());
  save_gradient(path, w, h);
}

}  // namespace

TEST_F(DuplicateCommands, FindDuplicatesAnswersTheGroups) {
  std::string dir = fx.home + "/Pick";
  write_text(dir + "/one/a.txt", "hello");
  write_text(dir + "/two/b.txt", "hello");
  write_text(dir + "/c.txt", "world!");
  auto r = call(dispatcher, "find_duplicates", json{{"path", dir}});
  ASSERT_TRUE(r.ok) << r.payload;
  // The folder as given, then the system's separator, in the answer's JSON spelling.
  const std::string inside = json(dir + FixtureHome::SEP).dump();
  EXPECT_EQ(r.payload.rfind("[{\"size\":5,\"wasted\":5,\"files\":[{\"path\":" +
                                inside.substr(0, inside.size() - 1),
                            0),
            0u)
      << r.payload;
  json j = r.json();
  ASSERT_EQ(j.size(), 1u);
  ASSERT_EQ(j[0]["files"].size(), 2u);
  for (const auto& f : j[0]["files"]) {
    EXPECT_EQ(f.size(), 3u);
    EXPECT_EQ(f["size"], 5);
    EXPECT_TRUE(f["name"] == "a.txt" || f["name"] == "b.txt");
  }
  EXPECT_GT(scan_progress().done, 0u);

  auto missing = call(dispatcher, "find_duplicates", json{{"path", dir + "/nope"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.payload, "Path not found: " + dir + "/nope");
  EXPECT_FALSE(call(dispatcher, "find_duplicates", json::object()).ok);
}

TEST_F(DuplicateCommands, PersonalScanAndCommonFolders) {
  write_text(fx.home + "/Desktop/x.bin", "same");
  write_text(fx.home + "/Downloads/x.bin", "same");
  auto r = call(dispatcher, "scan_personal_duplicates", json{{"ignored", 1}});
  ASSERT_TRUE(r.ok) << r.payload;
  EXPECT_EQ(
      r.payload,
      "{\"root\":\"Desktop \u00B7 Downloads\",\"groups\":[{\"size\":4,\"wasted\":4,\"files\":["
      "{\"path\":" +
          in_json(fx.home + "/Desktop/x.bin") +
          ",\"name\":\"x.bin\",\"size\":4},"
          "{\"path\":" +
          in_json(fx.home + "/Downloads/x.bin") + ",\"name\":\"x.bin\",\"size\":4}]}]}");
  auto dirs = call(dispatcher, "common_dirs");
  ASSERT_TRUE(dirs.ok);
  EXPECT_EQ(dirs.payload,
            "[{\"name\":\"Home\",\"path\":" + in_json(fx.home) +
                "},{\"name\":\"Downloads\",\"path\":" + in_json(fx.home + "/Downloads") +
                "},{\"name\":\"Desktop\",\"path\":" + in_json(fx.home + "/Desktop") + "}]");
}

TEST_F(DuplicateCommands, ImageCommandsWithTheirDefaults) {
  std::string png = fx.home + "/Pictures/a.png";
  save_png(png, 400, 100);
  fs::copy_file(png, fx.home + "/Pictures/b.png");
  auto thumb = call(dispatcher, "image_thumb", json{{"path", png}});
  ASSERT_TRUE(thumb.ok) << thumb.payload;
  EXPECT_EQ(thumb.payload.rfind("\"data:image/jpeg;base64,/9j/", 0), 0u);
  auto dims = call(dispatcher, "image_dims", json{{"path", png}});
  ASSERT_TRUE(dims.ok);
  EXPECT_EQ(dims.payload, "[400,100]");
  auto heic = call(dispatcher, "image_dims", json{{"path", fx.home + "/x.heic"}});
  EXPECT_FALSE(heic.ok);
  EXPECT_EQ(heic.payload, "Could not read image size");
  for (json threshold : {json(nullptr), json(50)}) {
    json args{{"path", fx.home + "/Pictures"}};
    if (!threshold.is_null()) args["threshold"] = threshold;
    auto similar = call(dispatcher, "find_similar_images", args);
    ASSERT_TRUE(similar.ok) << similar.payload;
    EXPECT_EQ(similar.json().size(), 1u);
  }
  auto personal = call(dispatcher, "scan_personal_similar");
  ASSERT_TRUE(personal.ok) << personal.payload;
  EXPECT_EQ(personal.json()["root"], "Pictures");
}
