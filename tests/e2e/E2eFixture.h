// One test: a temporary folder with its pictures, an X server of its own
// (with openbox when the fixture asks for it) and the real program.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Pictures.h"
#include "Process.h"
#include "ScreenCheck.h"
#include "XSession.h"

namespace e2e {

class TitleScreenE2e : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  virtual bool UnderWindowManager() const { return false; }

  std::string PathOf(const std::string& name) const { return Dir_ + "/" + name; }
  void WritePicture(const std::string& name, const TImage& picture);

  void StartProgram();
  // Writes both pictures, starts the program and returns its main window
  // once mapped (empty, with the test failed, when it never is).
  std::string StartWithPictures(const TImage& background, const TImage& playing);
  // The window of that name once it is mapped; fails the test otherwise.
  std::string WaitForViewable(const std::string& name);
  // Screenshots of the window's client area until the check passes; the
  // check's last complaint when the time is up, else an empty string.
  std::string WaitForScreen(const std::string& id,
                            const std::function<std::string(const TImage&)>& check);
  // A title frame with this line selected; its glyphs go into Glyphs.
  std::string WaitForTitle(const std::string& id, const TImage& background, int selected,
                           TTitleFrame* seen = nullptr);
  // The program ends by itself with status 0.
  void ExpectCleanExit();
  std::string ProgramLog() const;

  std::unique_ptr<TXSession> Session;
  std::unique_ptr<TProcess> Program;
  // Variables set for the program on top of the session's (NAME=value).
  std::vector<std::string> ProgramEnvironment;

 private:
  std::string Dir_;
};

class TitleScreenUnderWm : public TitleScreenE2e {
 protected:
  bool UnderWindowManager() const override { return true; }
};

}  // namespace e2e
