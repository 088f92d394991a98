// The application run headless from a temporary working folder: what the
// app tests share. Each test writes the pictures it wants into the folder,
// then starts the application as the program entry does.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BmpWriter.h"
#include "Resources.h"
#include "Unit1.h"

// Every pixel tells its coordinates; none is pure black.
inline std::vector<std::uint32_t> CodedPixels(int w, int h, std::uint8_t blue) {
  std::vector<std::uint32_t> p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[static_cast<size_t>(y) * w + x] = RGB(x & 0xFF, y & 0xFF, blue);
  return p;
}

// A 24-bit file of CodedPixels.
inline std::vector<std::uint8_t> CodedBmp(int w, int h, std::uint8_t blue) {
  return bmpwriter::Encode24(w, h, CodedPixels(w, h, blue));
}

class AppFixture : public ::testing::Test {
 protected:
  // dirPattern: the temporary folder's name for mkdtemp, ending in XXXXXX.
  explicit AppFixture(std::string dirPattern) : DirPattern_(std::move(dirPattern)) {}

  void SetUp() override {
    OldDir_ = std::filesystem::current_path();
    std::string pattern = DirPattern_;
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir_ = pattern;
    std::filesystem::current_path(Dir_);
  }

  void TearDown() override {
    App_.reset();
    SetResourceTable(OldTable_);
    std::filesystem::current_path(OldDir_);
    std::filesystem::remove_all(Dir_);
  }

  void WriteCodedPicture(const std::string& name, int w, int h, std::uint8_t blue) {
    ASSERT_TRUE(bmpwriter::WriteFile(name, CodedBmp(w, h, blue)));
  }

  // Installs the resource table, makes the application and its main window
  // as the program entry does, and shows the window as the message loop does
  // first. Each exception the application reports is kept in Errors_ as
  // ErrorText makes it.
  void StartApp(TResourceTable resources) {
    OldTable_ = SetResourceTable(resources);
    App_ = std::make_unique<TApplication>("titlescreen");
    Application->OnException = [this](TObject*, const std::exception& e) {
      Errors_.push_back(ErrorText(e.what()));
    };
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->MainForm()->Show();
  }

  virtual std::string ErrorText(const std::string& message) { return message; }

  std::unique_ptr<TApplication> App_;
  std::vector<std::string> Errors_;

 private:
  std::string DirPattern_;
  std::filesystem::path OldDir_, Dir_;
  TResourceTable OldTable_{nullptr, 0};
};
