// One end-to-end test: a temporary folder with its pictures, a session of
// its own (Session.h) and the real program in it. The scenarios that every
// session shares derive from EverySession (or EverySessionWith<TCase> for a
// table of cases), which runs them once per session; a session's own tests
// derive from OneSession<Kind>.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Pictures.h"
#include "Process.h"
#include "ScreenCheck.h"
#include "Session.h"

namespace e2e {

// The design-time client size of the main form: the empty window's.
constexpr int kDesignWidth = 243;
constexpr int kDesignHeight = 179;

class SessionTest : public ::testing::Test {
 protected:
  virtual TSessionKind Kind() const = 0;
  // The session the test runs in; a test of unusual servers or limits
  // makes its own.
  virtual std::unique_ptr<TSession> NewSession(TSessionKind kind, const std::string& workDir) {
    return MakeSession(kind, workDir);
  }
  void SetUp() override;
  void TearDown() override;

  std::string PathOf(const std::string& name) const { return Dir_ + "/" + name; }
  void WritePicture(const std::string& name, const TImage& picture);

  // Starts the program in the test's folder with these variables set on
  // top of the session's (NAME=value).
  void StartProgram(const std::vector<std::string>& extra = {});
  // Writes both pictures, starts the program and returns its main window
  // once mapped (nothing, with the test failed, when it never is).
  std::optional<TWindow> StartWithPictures(const TImage& background, const TImage& playing);
  // The main window, or the error box, once mapped; fails the test otherwise.
  std::optional<TWindow> WaitForMainWindow();
  std::optional<TWindow> WaitForErrorBox();
  // Screenshots of the main window's client area until the check passes;
  // the check's last complaint when the time is up, else an empty string.
  // The window is looked for anew each time: a window manager may move it.
  std::string WaitForClient(const std::function<std::string(const TImage&)>& check,
                            const std::optional<TRect>& knownSize = std::nullopt);
  // A title frame with this line selected: shown 1:1, its glyphs and the
  // box's place go into seen; squeezed, the band's place tells the line.
  std::string WaitForTitle(const TImage& background, int selected, TTitleFrame* seen = nullptr);
  // The session's place and size rule, until it holds.
  std::string WaitForPlacement(int width, int height, TSizeOf sizeOf);
  // Types the key into the main window (the one last waited for).
  void Key(const std::string& key);
  // The program ends by itself with status 0.
  void ExpectCleanExit();
  // Everything the program wrote to its standard error and output, its
  // libraries' lines too.
  std::string ProgramLog() const;
  // Only the program's own lines ("titlescreen: ..."), each with its "\n":
  // what it promises to write. SDL and the libraries under it write lines
  // of their own, which differ between versions.
  std::string ProgramLines() const;
  // The program's output holds this whole line (ended by "\n", or "\r\n"
  // as a Windows program's text output ends it).
  bool ProgramLogHasLine(const std::string& line) const;

  std::unique_ptr<TSession> Session;

 private:
  std::string Dir_;
  std::optional<TWindow> Main_;
};

class EverySession : public SessionTest, public ::testing::WithParamInterface<TSessionKind> {
 protected:
  TSessionKind Kind() const override { return GetParam(); }
};

// A table of cases, each run in every session; TCase has a Name.
template <typename TCase>
class EverySessionWith : public SessionTest,
                         public ::testing::WithParamInterface<std::tuple<TSessionKind, TCase>> {
 protected:
  TSessionKind Kind() const override { return std::get<0>(this->GetParam()); }
  const TCase& Case() const { return std::get<1>(this->GetParam()); }
};

template <TSessionKind kKind>
class OneSession : public SessionTest {
 protected:
  TSessionKind Kind() const override { return kKind; }
};

// The sessions, for INSTANTIATE_TEST_SUITE_P.
inline auto AllSessions() {
  return ::testing::Values(TSessionKind::X11, TSessionKind::Openbox, TSessionKind::Sway,
                           TSessionKind::SwayTiling, TSessionKind::Wine, TSessionKind::Browser);
}
// The desktops' sessions, for the scenarios that a player of each plays.
inline auto DesktopSessions() {
  return ::testing::Values(TSessionKind::GnomeX11, TSessionKind::GnomeWayland, TSessionKind::KdeX11,
                           TSessionKind::KdeWayland);
}
struct TSessionName {
  std::string operator()(const ::testing::TestParamInfo<TSessionKind>& info) const {
    return NameOf(info.param);
  }
  template <typename TCase>
  std::string operator()(
      const ::testing::TestParamInfo<std::tuple<TSessionKind, TCase>>& info) const {
    return std::string(std::get<1>(info.param).Name) + "_" + NameOf(std::get<0>(info.param));
  }
};

}  // namespace e2e
