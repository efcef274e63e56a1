// A NUL in a value from the page that would reach a script or a command line: the command fails
// with the refusal and no program is started.
#include <gtest/gtest.h>

#include <string>

#include "support/call.h"
#include "support/fixture.h"

using namespace tolvaris;
using namespace tolvaris::test;
using nlohmann::json;

namespace {

class NulValues : public CommandTest {
 protected:
  FakePrograms fakes{{"powershell", "winget", "cmd"}};
};

TEST_F(NulValues, CommandsFailWithTheRefusalAndStartNothing) {
  const std::string nul("x\0y", 3);
  const std::string uninstall_key =
      "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  // Each program answers as if all went well, so only the refusal can make the call fail.
  fakes.prints("powershell", "");
  fakes.prints("winget", "");
  struct Case {
    const char* name;
    json args;
    const char* program;
  };
  const Case cases[] = {
      {"malware_scan", json{{"path", "C:\\Users\\me\\" + nul}}, "powershell"},
      {"set_startup_enabled",
       json{{"kind", "startup"}, {"id", "user-run:" + nul}, {"enable", true}}, "powershell"},
      {"set_startup_enabled", json{{"kind", "task"}, {"id", nul}, {"enable", false}}, "powershell"},
      {"uninstall_windows_app",
       json{{"key", "HKCU:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + nul}},
       "powershell"},
      {"update_software", json{{"id", nul}, {"manager", "winget"}, {"include_unknown", false}},
       "winget"},
      {"clean_registry_orphans", json{{"keys", {uninstall_key + nul}}}, "powershell"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + c.args.dump());
    auto r = call(dispatcher, c.name, c.args);
    EXPECT_FALSE(r.ok) << r.payload;
    EXPECT_EQ(r.payload,
              std::string("Refused to run ") + c.program + ": a value holds a NUL character.");
  }
  EXPECT_TRUE(fakes.calls().empty());

  // The same values without the NUL go through to the programs.
  EXPECT_TRUE(call(dispatcher, "malware_scan", json{{"path", "C:\\Users\\me\\x"}}).ok);
  EXPECT_TRUE(call(dispatcher, "update_software",
                   json{{"id", "x"}, {"manager", "winget"}, {"include_unknown", false}})
                  .ok);
  EXPECT_EQ(fakes.calls().size(), 2u);
}

}  // namespace
