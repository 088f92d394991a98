/*
 * Runs the desktop program in an X session and checks what its window shows. SetUp makes a folder
 * and the session, a test writes its pictures there and starts the program, and the waiting calls
 * poll the window and screenshots until a check has no complaint left. The program gets the folder
 * as it starts and keeps its log there, so the folder is removed last.
 */
#include "E2eFixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace e2e {

void TitleScreenE2e::SetUp() {
  // Without its tools the test skips, unless the run asks for every test.
  if (const std::string missing = MissingTools(UnderWindowManager()); !missing.empty()) {
    const char* required = std::getenv("TITLESCREEN_REQUIRE_E2E");
    // Unset, empty and "0" all mean skip; any other value, such as "1", turns a missing tool into
    // a failure.
    if (required && *required && std::string(required) != "0") {
      FAIL() << "the end-to-end tests need " << missing << "; ./test.sh installs them";
    }
    GTEST_SKIP() << "the end-to-end tests need " << missing
                 << " (set TITLESCREEN_REQUIRE_E2E=1 to fail instead)";
  }
  Dir_ = MakeTestFolder();
  ASSERT_FALSE(Dir_.empty()) << "cannot make a folder for the test";
  Session = std::make_unique<TXSession>(Dir_, UnderWindowManager());
}

void TitleScreenE2e::TearDown() {
  // The program first, then its window manager and server.
  Program.reset();
  Session.reset();
  RemoveTestFolder(Dir_, HasFailure());
}

void TitleScreenE2e::WritePicture(const std::string& name, const TImage& picture) {
  WriteBytes(PathOf(name), EncodeBmp24(picture, false));
}

// Returns the window's id, or an empty string with the test already failed.
std::string TitleScreenE2e::StartWithPictures(const TImage& background, const TImage& playing) {
  WritePicture("bkg1.bmp", background);
  WritePicture("op00.bmp", playing);
  StartProgram();
  return WaitForViewable("Form1");
}

namespace {

// name=value set in env, or value appended to a colon-separated list that is
// already there.
void AddOption(std::vector<std::string>& env, const std::string& name, const std::string& value) {
  for (std::string& entry : env) {
    if (entry.rfind(name + "=", 0) == 0) {
      // "LSAN_OPTIONS=verbosity=1" becomes "LSAN_OPTIONS=verbosity=1:suppressions=...". An entry
      // with nothing after its equals sign gets no colon.
      entry += (entry.size() > name.size() + 1 ? ":" : "") + value;
      return;
    }
  }
  env.push_back(name + "=" + value);
}

}  // namespace

void TitleScreenE2e::StartProgram() {
  auto env = Session->Environment();
  // The sanitizer build's leak check reports our leaks only: the blocks that
  // system libraries keep for the whole process (tests/lsan.supp) are
  // suppressed.
  AddOption(env, "LSAN_OPTIONS", "suppressions=" TITLESCREEN_LSAN_SUPPRESSIONS);
  // Each extra, written name=value, replaces the entry of that name, so an LSAN_OPTIONS given here
  // also displaces the suppressions added above. The name is compared with its equals sign, so
  // that LANG does not remove LANGUAGE.
  for (const std::string& extra : ProgramEnvironment) {
    const std::string name = extra.substr(0, extra.find('=') + 1);
    env.erase(std::remove_if(env.begin(), env.end(),
                             [&](const std::string& e) { return e.rfind(name, 0) == 0; }),
              env.end());
    env.push_back(extra);
  }
  Program = std::make_unique<TProcess>(ProgramCommand(), env, Dir_, PathOf("titlescreen.log"));
}

std::vector<std::string> TitleScreenE2e::ProgramCommand() const { return {TITLESCREEN_EXE}; }

std::string TitleScreenE2e::WaitForViewable(const std::string& name) {
  std::string id;
  // Looks the window up anew in each round and sets id only once it is mapped; a window that
  // exists but is not shown yet keeps the wait going.
  const bool found = WaitFor(kPatience, [&] {
    const auto w = Session->FindWindow(name);
    if (!w) return false;
    const auto g = Session->Geometry(*w);
    if (!g || !g->Viewable) return false;
    id = *w;
    return true;
  });
  if (!found) {
    std::string names;
    for (const auto& w : Session->Windows())
      if (!w.Name.empty()) names += " \"" + w.Name + "\"";
    ADD_FAILURE() << "no mapped window \"" << name << "\"; windows:" << names << "; program "
                  << (Program && Program->Running() ? "running" : "ended");
  }
  return found ? id : "";
}

std::string TitleScreenE2e::WaitForScreen(const std::string& id,
                                          const std::function<std::string(const TImage&)>& check) {
  std::string complaint = "no screenshot taken";
  WaitFor(kPatience, [&] {
    // Read again for each try, since the window may still move or change size between two
    // screenshots.
    const auto g = Session->Geometry(id);
    if (!g || !g->Viewable) {
      complaint = "the window is not mapped";
      return false;
    }
    // Crop needs a rectangle wholly inside the screenshot. Left + Width is one past the last
    // column, so a window that ends exactly at the edge passes.
    if (g->Left < 0 || g->Top < 0 || g->Left + g->Width > kScreenWidth ||
        g->Top + g->Height > kScreenHeight) {
      complaint = "the window is not wholly on the screen";
      return false;
    }
    const TImage shot = Session->Screenshot();
    complaint = check(shot.Crop(g->Left, g->Top, g->Width, g->Height));
    return complaint.empty();
  });
  return complaint;
}

std::string TitleScreenE2e::WaitForTitle(const std::string& id, const TImage& background,
                                         int selected, TTitleFrame* seen) {
  return WaitForScreen(id, [&](const TImage& client) {
    return CheckTitleSelected(client, background, selected, seen);
  });
}

void TitleScreenE2e::ExpectCleanExit() {
  ASSERT_TRUE(Program);
  int status = 0;
  ASSERT_TRUE(Program->WaitExit(kPatience, status)) << "the program did not end";
  // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED comes first and a death by
  // signal fails too. Leaks found in a sanitizer build also end here, as a status other than 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the program ended with " << DescribeStatus(status);
}

std::string TitleScreenE2e::ProgramLog() const { return ReadWholeFile(PathOf("titlescreen.log")); }

}  // namespace e2e
