// The documents (README.md, CONTRIBUTING.md, doc/*.md) against the tree:
// first the checker itself on a small tree of its own, with one fault of each
// kind beside what must pass, then the project's documents. A failure lists
// every link, path, script, option and name that does not resolve.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>

#include "DocCheck.h"

namespace fs = std::filesystem;

namespace {

// One indented line for each entry. No entries give an empty string, so comparing the result with
// "" both tests for no problems and prints them all when there are some.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

// Matches a part of a problem, not the whole, so an expected text may stop early: "doc/page.md:9:
// scripts/go.sh --quicker: the option" is enough to find the full message.
bool Reports(const docs::TReport& report, const std::string& part) {
  return std::any_of(report.Problems.begin(), report.Problems.end(),
                     [&](const std::string& p) { return p.find(part) != std::string::npos; });
}

// An ofstream makes no folders, so the parents come first. The stream is a temporary that closes
// at the end of its statement, so the text is on disk before ReadTree looks for it.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// Each test gets a small tree on disk and passes the text of one page to Check, which runs all
// four checks on it.
class DocCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // A tree for each test: CTest runs them side by side.
    root_ =
        fs::path(TEST_OUTPUT_DIR) /
        ("tree-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what a run that never reached TearDown may have left. A folder that does not exist is
    // no error here.
    fs::remove_all(root_);
    // REAL and DIR are names that -D may set. PLAIN is set without CACHE, so it must be refused.
    // No made.js is written: only this build text names it.
    Write(root_ / "CMakeLists.txt",
          "option(TITLESCREEN_REAL \"a real option\" OFF)\n"
          "set(TITLESCREEN_DIR \"\" CACHE PATH \"a cache variable\")\n"
          "set(TITLESCREEN_PLAIN x)\n"
          "add_custom_command(OUTPUT ${dir}/made.js COMMAND x)\n");
    // The words are split on purpose: --fast and list stand in the leading comment, --slow only in
    // the echoed usage line, so both sources must be read. TITLESCREEN_ENV occurs nowhere else in
    // this tree.
    Write(root_ / "scripts/go.sh",
          "#!/bin/sh\n# Goes.\n#   scripts/go.sh [--fast] FOLDER\n#   scripts/go.sh list\n"
          "set -e\necho \"usage: $0 [--fast|--slow] FOLDER\" >&2\nTITLESCREEN_ENV=1\n");
    // Two equal headings, so the second one's anchor needs a suffix: a-section-too, then
    // a-section-too-1.
    Write(root_ / "doc/other.md", "# Other\n\n## A Section, too\n\n## A Section, too\n");
    Write(root_ / "src/code.cpp", "int main() {}\n");
    Write(root_ / "build/stale.md", "");
  }
  void TearDown() override { fs::remove_all(root_); }

  docs::TReport Check(const std::string& text) {
    const docs::TTree tree = docs::ReadTree(root_);
    // The page exists only in memory. Its path still matters: relative links start from doc/, so
    // ../src/ leads to the tree's src.
    const std::vector<docs::TDocument> documents = {{"doc/page.md", text}};
    docs::TReport report;
    docs::CheckLinks(tree, documents, report);
    docs::CheckPaths(tree, documents, report);
    docs::CheckScripts(tree, documents, report);
    docs::CheckNames(tree, documents, report);
    return report;
  }

  fs::path root_;
};

TEST_F(DocCheck, WhatTheTreeHoldsPasses) {
  // Covers the awkward forms that must pass: a command broken over two lines inside backticks, an
  // option with =value, and a backslash continuation. The options after # and after && are not the
  // script's, and the last block is not marked as shell, so none of those may be reported.
  const docs::TReport report = Check(
      "# Page\n\n"
      "[other](other.md), [section](other.md#a-section-too), [again](other.md#a-section-too-1),\n"
      "[here](#page), [folder](../src/), [web](https://example.org/x).\n"
      "`src/code.cpp`, `code.cpp`, `made.js`, `../src/code.cpp`, `bkg1.bmp`, `/usr/bin/env`,\n"
      "`build-web/app/titlescreen.wasm`, `lib/<multiarch>/`, `src/*.cpp`.\n"
      "Run `scripts/go.sh --fast\nfolder` or `scripts/go.sh --slow=yes` or `scripts/go.sh list`.\n"
      "`-DTITLESCREEN_REAL=ON`, `-DTITLESCREEN_DIR=x`, `TITLESCREEN_ENV=1`,\n"
      "`TITLESCREEN_REQUIRE_*`.\n\n"
      "```sh\nscripts/go.sh --fast build-out   # a comment: --nothing\n"
      "scripts/go.sh \\\n  --slow build-out && echo --other\n```\n\n"
      "```\nscripts/go.sh --not-read-here\n```\n");
  EXPECT_EQ(Joined(report.Problems), "");
  EXPECT_EQ(report.NotChecked.at("links to the web (no network)").count("https://example.org/x"),
            1u);
  EXPECT_EQ(report.NotChecked.at("paths of the system").count("/usr/bin/env"), 1u);
  EXPECT_EQ(report.NotChecked.at("paths outside the source tree (built or installed)")
                .count("build-web/app/titlescreen.wasm"),
            1u);
  EXPECT_EQ(report.NotChecked.count("fenced blocks that are not shell (read as text)"), 1u);
}

TEST_F(DocCheck, EachFaultIsListedWithItsPlace) {
  const docs::TReport report = Check(
      "# Page\n\n"
      "[gone](gone.md)\n"
      "[section](other.md#no-such-section)\n"
      "[not markdown](../src/code.cpp#x)\n"
      "`src/gone.cpp` and `gone.cpp` and `src/*.py`\n"
      "`scripts/missing.sh` and `scripts/go.sh --quick` and `scripts/go.sh unlisted`\n"
      "```bash\nscripts/go.sh FOLDER --quicker\n```\n"
      "`-DTITLESCREEN_PLAIN=1` and `-DTITLESCREEN_GONE=ON` and `TITLESCREEN_NOWHERE`\n");
  const std::vector<std::string> expected = {
      "doc/page.md:3: the link gone.md leads to nothing",
      "doc/page.md:4: the link other.md#no-such-section: doc/other.md has no section",
      "doc/page.md:5: the link ../src/code.cpp#x names a section of a file that has none",
      "doc/page.md:6: `src/gone.cpp` is not in the tree",
      "doc/page.md:6: `gone.cpp` is no file of the tree",
      "doc/page.md:6: `src/*.py` is not in the tree",
      "doc/page.md:7: the script scripts/missing.sh is not in the tree",
      "doc/page.md:7: scripts/go.sh --quick: the option is not in the script's usage text",
      "doc/page.md:7: scripts/go.sh unlisted: the word is not in the script's usage text",
      "doc/page.md:9: scripts/go.sh --quicker: the option",
      "doc/page.md:11: -DTITLESCREEN_PLAIN is no option() or cache variable",
      "doc/page.md:11: -DTITLESCREEN_GONE is no option() or cache variable",
      "doc/page.md:11: TITLESCREEN_NOWHERE is named nowhere in the tree",
  };
  for (const std::string& problem : expected) {
    EXPECT_TRUE(Reports(report, problem)) << "missing: " << problem << "\nreported:\n"
                                          << Joined(report.Problems);
  }
  // Each fault once, nothing else.
  EXPECT_EQ(report.Problems.size(), expected.size()) << Joined(report.Problems);
}

TEST(Anchor, AsTheForgesMakeThem) {
  // Underscores, digits and hyphens stay while other punctuation goes without leaving a gap:
  // "REQUIRE_* variables" becomes "require_-variables".
  const std::pair<const char*, const char*> cases[] = {
      {"On Windows, and under Wine", "on-windows-and-under-wine"},
      {"The TITLESCREEN_REQUIRE_* variables", "the-titlescreen_require_-variables"},
      {"One frame, from the idle handler to the screen",
       "one-frame-from-the-idle-handler-to-the-screen"},
      {"Debian 13 and sdl2-compat", "debian-13-and-sdl2-compat"},
      {"The .deb", "the-deb"},
  };
  for (const auto& [heading, anchor] : cases) EXPECT_EQ(docs::Anchor(heading), anchor) << heading;
}

TEST(UsageText, IsTheHeaderAndTheUsageLines) {
  // The blank line ends the header, so --two is left out. --three counts because its line says
  // usage; --four is in a comment, but a later one.
  const std::string usage = docs::UsageText(
      "#!/bin/sh\n# top --one\n\nbody --two\n  echo \"usage: $0 --three\"\n# later --four\n");
  EXPECT_NE(usage.find("--one"), std::string::npos);
  EXPECT_EQ(usage.find("--two"), std::string::npos);
  EXPECT_NE(usage.find("--three"), std::string::npos);
  EXPECT_EQ(usage.find("--four"), std::string::npos);
  // A blank line inside the docstring does not end it; the closing quotes do, which leaves --no
  // outside.
  const std::string docstring = docs::UsageText(
      "#!/usr/bin/env python3\n\"\"\"What.\n\n  x.py DIR [--top N]\n\"\"\"\n--no\n");
  EXPECT_NE(docstring.find("--top"), std::string::npos);
  EXPECT_EQ(docstring.find("--no"), std::string::npos);
}

// The project's own documents.
TEST(ProjectDocuments, EveryLinkPathScriptAndOptionResolves) {
  const fs::path root = TITLESCREEN_SOURCE_DIR;
  std::vector<docs::TDocument> documents;
  std::vector<std::string> names = {"README.md", "CONTRIBUTING.md"};
  // Takes only the files directly in doc, not those in folders below it. The names are joined with
  // '/' to match the form of the tree's paths.
  for (const auto& entry : fs::directory_iterator(root / "doc")) {
    if (entry.path().extension() == ".md") {
      names.push_back("doc/" + entry.path().filename().string());
    }
  }
  // A directory iterator gives no fixed order; sorting keeps the report the same from run to run.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::ifstream in(root / name, std::ios::binary);
    // Stops the test, so an unreadable document cannot count as one without problems.
    ASSERT_TRUE(in) << "cannot read " << name;
    // The parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    documents.push_back({name, text});
  }
  // The two fixed names already make two, so this demands at least one document from doc.
  ASSERT_GE(documents.size(), 3u);

  const docs::TTree tree = docs::ReadTree(root);
  docs::TReport report;
  docs::CheckLinks(tree, documents, report);
  docs::CheckPaths(tree, documents, report);
  docs::CheckScripts(tree, documents, report);
  docs::CheckNames(tree, documents, report);

  // Said, not hidden: what the documents name that is no business of the tree.
  for (const auto& [why, what] : report.NotChecked) {
    // Printed on success too; these entries do not affect the result.
    std::cout << "not checked, " << why << " (" << what.size() << "):";
    for (const std::string& item : what) std::cout << " " << item;
    std::cout << "\n";
  }
  EXPECT_TRUE(report.Problems.empty())
      << report.Problems.size() << " things the documents name do not resolve:\n"
      << Joined(report.Problems);
}

}  // namespace
