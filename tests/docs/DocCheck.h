// Checks that the project's documents say only what the tree holds: their
// relative links (and the sections they name) resolve, the file paths they
// write in backticks exist, each script they show exists and is shown with
// options and words of its own usage text, and each -DTITLESCREEN_* option
// and TITLESCREEN_* name they give is one of the tree's. Everything is read
// from the tree; nothing is run and nothing needs the network.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace docs {

// What the documents are checked against, read once from a source tree.
struct TTree {
  std::filesystem::path Root;
  std::set<std::string> Paths;         // files and folders, relative, '/'-separated
  std::set<std::string> Basenames;     // of the files
  std::set<std::string> TopLevel;      // the root's own entries
  std::string BuildText;               // every CMakeLists.txt and *.cmake, joined
  std::set<std::string> CacheOptions;  // option() and set(... CACHE ...) names
  std::string SourceText;              // every file but the documents, for the names they use
};

// Reads the tree under root, leaving out .git and the build folders at its
// top (build*), which hold what a build made, not the source.
TTree ReadTree(const std::filesystem::path& root);

struct TDocument {
  std::string Path;  // relative to the tree's root, e.g. "doc/web.md"
  std::string Text;
};

// What one check found: each problem as "file:line: what", and what was seen
// but is no business of the tree (installed paths, build outputs, links to
// the web), so that nothing is left out unsaid.
struct TReport {
  std::vector<std::string> Problems;
  std::map<std::string, std::set<std::string>> NotChecked;  // why -> what
};

void CheckLinks(const TTree& tree, const std::vector<TDocument>& documents, TReport& report);
void CheckPaths(const TTree& tree, const std::vector<TDocument>& documents, TReport& report);
void CheckScripts(const TTree& tree, const std::vector<TDocument>& documents, TReport& report);
void CheckNames(const TTree& tree, const std::vector<TDocument>& documents, TReport& report);

// A heading's anchor as the forges make it: lower case, punctuation dropped,
// spaces as hyphens ("Under Wine, too" -> "under-wine-too").
std::string Anchor(const std::string& heading);

// The usage text of a script: its leading comment block (or Python
// docstring) and every line that says "usage".
std::string UsageText(const std::string& script);

}  // namespace docs
