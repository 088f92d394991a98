/*
 * Compares documents with the tree of files they describe: their links, the paths in their code
 * spans, the command lines of scripts and the TITLESCREEN_ names. ReadTree walks the tree first
 * and fills a TTree, which the checks only read. Each check goes through the documents by itself
 * and adds to the shared report, so the checks depend on ReadTree but not on each other. Problems
 * receives what the tree contradicts, NotChecked what cannot be judged from it. Parse splits a
 * document for the checks while keeping its line numbers; CheckNames alone works on the raw text.
 */
#include "DocCheck.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace docs {
namespace {

// Binary mode keeps the bytes as they are in the file. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The sizes are compared first because the subtraction is unsigned and would wrap round for an s
// shorter than the end.
bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Needs no size test: compare() stops at the end of s, so a shorter s simply compares unequal.
bool StartsWith(const std::string& s, const std::string& start) {
  return s.compare(0, start.size(), start) == 0;
}

// The cast to unsigned char is needed: tolower() is undefined for the negative values that bytes
// beyond ASCII can have as char.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Counts from 1. It gives the document's own line only because Parse leaves one newline in the
// prose for each line it blanks.
int LineAt(const std::string& text, std::size_t position) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + position, '\n'));
}

std::string Where(const TDocument& document, int line) {
  return document.Path + ":" + std::to_string(line);
}

// A document taken apart: its prose (fenced blocks blanked, line numbers
// kept), its inline code spans, and its fenced blocks.
struct TCodeSpan {
  std::string Text;  // newlines as spaces
  // The line of the opening backtick, also for a span that runs on to the next line.
  int Line;
};
struct TFence {
  // What follows the opening backticks, as written: "sh" for a block opened with ```sh.
  std::string Info;
  // The document's line number with each line; the opening and closing fence lines are not among
  // them.
  std::vector<std::pair<int, std::string>> Lines;
};
struct TParsed {
  std::string Prose;             // without fenced blocks
  // As long as Prose, character for character, so a position found in one is the same place in the
  // other.
  std::string ProseWithoutCode;  // and without code spans
  std::vector<TCodeSpan> Spans;
  std::vector<TFence> Fences;
  // The text after the # signs and one space, of whatever level, in document order; CheckLinks
  // needs that order to number equal headings.
  std::vector<std::string> Headings;
};

// The order matters: fenced blocks go first, so that a # or a backtick in them makes no heading or
// span, then HTML comments, so that code spans inside them are not seen, and the spans last.
TParsed Parse(const std::string& text) {
  TParsed parsed;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  bool fenced = false;
  std::string fence;  // the opening's indentation and backticks
  while (std::getline(in, line)) {
    ++number;
    // A blank line has no first non-space, so the search gives npos; the minimum turns that into
    // an empty string where substr() would throw.
    std::string trimmed = line.substr(std::min(line.find_first_not_of(' '), line.size()));
    if (!fenced && StartsWith(trimmed, "```")) {
      fenced = true;
      parsed.Fences.push_back({trimmed.substr(3), {}});
      // An empty line stands in for the fence line, and below for each line of the block, to keep
      // LineAt right.
      parsed.Prose += '\n';
      continue;
    }
    if (fenced) {
      // Whatever follows the three backticks, such a line closes the block. A block never closed
      // runs to the end of the text.
      if (StartsWith(trimmed, "```")) {
        fenced = false;
      } else {
        parsed.Fences.back().Lines.emplace_back(number, line);
      }
      parsed.Prose += '\n';
      continue;
    }
    // A space must follow the # signs: "## Keys" gives "Keys", while "#include" gives no heading.
    // The line stays in the prose as well, so links and spans in a heading are still checked.
    if (StartsWith(line, "#")) {
      const std::size_t start = line.find_first_not_of('#');
      if (start != std::string::npos && line[start] == ' ') {
        parsed.Headings.push_back(line.substr(start + 1));
      }
    }
    parsed.Prose += line + '\n';
  }
  // HTML comments are notes to the writers, not text.
  static const std::regex comment("<!--[\\s\\S]*?-->");
  std::string prose;
  std::size_t last = 0;
  for (auto it = std::sregex_iterator(parsed.Prose.begin(), parsed.Prose.end(), comment);
       it != std::sregex_iterator(); ++it) {
    prose += parsed.Prose.substr(last, it->position() - last);
    // Blanked character by character with its newlines kept, so a comment over several lines
    // shifts no position after it.
    for (char c : it->str()) prose += c == '\n' ? '\n' : ' ';
    last = it->position() + it->length();
  }
  // The rest after the last comment, or the whole prose when there was none.
  prose += parsed.Prose.substr(last);
  parsed.Prose = prose;

  parsed.ProseWithoutCode = parsed.Prose;
  // The class matches newlines too, so a span may be wrapped over two lines of prose.
  static const std::regex span("`([^`]+)`");
  for (auto it = std::sregex_iterator(parsed.Prose.begin(), parsed.Prose.end(), span);
       it != std::sregex_iterator(); ++it) {
    std::string code = (*it)[1].str();
    std::replace(code.begin(), code.end(), '\n', ' ');
    parsed.Spans.push_back({code, LineAt(parsed.Prose, it->position())});
    const auto start = static_cast<std::size_t>(it->position());
    for (std::size_t i = start; i < start + static_cast<std::size_t>(it->length()); ++i) {
      // The backticks are blanked with the code, which hides a link shown as an example from
      // CheckLinks.
      if (parsed.ProseWithoutCode[i] != '\n') parsed.ProseWithoutCode[i] = ' ';
    }
  }
  return parsed;
}

// The whole info string has to match, apart from case; a block with no info or with extra words
// counts as not shell.
bool IsShell(const TFence& fence) {
  const std::string info = Lower(fence.Info);
  return info == "sh" || info == "bash" || info == "shell" || info == "console";
}

// A fenced shell block's commands: continued lines joined, comments cut.
std::vector<std::pair<int, std::string>> Commands(const TFence& fence) {
  std::vector<std::pair<int, std::string>> commands;
  std::string pending;
  // The line where the command being joined began; problems are reported there.
  int first = 0;
  for (const auto& [number, text] : fence.Lines) {
    std::string line = text;
    // The space before the # is required, so that a # inside a word, as in "a.md#keys", is not
    // taken for a comment.
    const std::size_t hash = line.find(" #");
    if (StartsWith(line.substr(std::min(line.find_first_not_of(' '), line.size())), "#")) {
      line.clear();
    } else if (hash != std::string::npos) {
      line.erase(hash);
    }
    if (pending.empty()) first = number;
    // Looked at after the comment is cut, so a backslash at the end of a comment continues
    // nothing.
    const bool continued = EndsWith(line, "\\");
    pending += continued ? line.substr(0, line.size() - 1) + " " : line;
    if (!continued) {
      commands.emplace_back(first, pending);
      pending.clear();
    }
  }
  // The block ended on a backslash; what was collected still counts as a command.
  if (!pending.empty()) commands.emplace_back(first, pending);
  return commands;
}

// Splits at whitespace only: quotes do not hold words together.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

// Punctuation that prose puts around a path: "(`a/b`)," and the like.
std::string Bare(std::string word) {
  const std::string around = "()[],;:\"'";
  while (!word.empty() && around.find(word.back()) != std::string::npos) word.pop_back();
  while (!word.empty() && around.find(word.front()) != std::string::npos) word.erase(0, 1);
  // A single full stop ends a sentence and goes; ".." is a folder and "..." a placeholder that
  // CheckPaths looks for, so both stay.
  if (EndsWith(word, ".") && !EndsWith(word, "..")) word.pop_back();
  return word;
}

const std::set<std::string>& SourceExtensions() {
  static const std::set<std::string> extensions = {
      ".c",   ".cpp", ".h",    ".cmake", ".sh",      ".py",  ".js",       ".md",
      ".txt", ".in",  ".supp", ".json",  ".desktop", ".xml", ".manifest", ".html"};
  return extensions;
}

// Only the last dot counts: "config.h.in" is looked up as ".in". A name that merely starts with a
// dot, such as ".md", has no extension here.
bool HasSourceExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot != std::string::npos && dot > 0 && SourceExtensions().count(name.substr(dot)) != 0;
}

// Whether the build's own files name this file (something it makes).
bool BuildNames(const TTree& tree, const std::string& name) {
  // The name must not be empty, or the search would not move on; CheckPaths calls this only for
  // names with an extension.
  std::size_t at = 0;
  // Tells whether a character cannot be part of a file name, so that "run.sh" is found in
  // "tools/run.sh" but not in "prerun.sh".
  auto edge = [](char c) {
    return !(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.');
  };
  while ((at = tree.BuildText.find(name, at)) != std::string::npos) {
    const bool before = at == 0 || edge(tree.BuildText[at - 1]);
    const std::size_t end = at + name.size();
    const bool after = end >= tree.BuildText.size() || edge(tree.BuildText[end]);
    if (before && after) return true;
    at = end;
  }
  return false;
}

std::regex GlobRegex(const std::string& glob) {
  std::string pattern;
  for (char c : glob) {
    if (c == '*') {
      pattern += "[^/]*";
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '-') {
      pattern += c;
    } else {
      pattern += '\\';
      pattern += c;
    }
  }
  return std::regex(pattern);
}

// Folders are in Paths too, without a final slash, hence the trimming. A pattern holds if at least
// one path matches it.
bool TreeHas(const TTree& tree, std::string path) {
  while (EndsWith(path, "/")) path.pop_back();
  if (path.find('*') == std::string::npos) return tree.Paths.count(path) != 0;
  const std::regex glob = GlobRegex(path);
  return std::any_of(tree.Paths.begin(), tree.Paths.end(),
                     [&](const std::string& p) { return std::regex_match(p, glob); });
}

// A path as the tree knows it, from a document's folder: "../x" and "./x"
// made plain. Empty when it leaves the tree.
std::string Normal(const std::string& folder, const std::string& path) {
  const fs::path joined = (fs::path(folder) / path).lexically_normal();
  const std::string normal = joined.generic_string();
  // The root has no entry of its own in Paths, so it gives an empty string as well.
  if (normal == ".") return "";
  if (StartsWith(normal, "..")) return "";
  return normal;
}

// A document at the top has the empty folder, which Normal takes as the root.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// A script shown with its arguments: where it stops in a command line.
bool EndsCommand(const std::string& word) {
  // Expects the word as split, before Bare, which would strip a ";" or a ")" down to nothing.
  return word == ";" || word == "&&" || word == "||" || word == "|" || word == "&" ||
         StartsWith(word, ">") || StartsWith(word, "2>") || StartsWith(word, "#") ||
         StartsWith(word, ")");
}

const std::regex& ScriptName() {
  // Folders and name allow only letters, digits and "_.+-", so a word with a star, a "$" or a "<"
  // is no script name.
  static const std::regex name(R"(^(\./)?([\w.+-]+/)*[\w.+-]+\.(sh|py|js)$)");
  return name;
}

// Looks at each word of the command, so a second script after "&&" is checked with its own
// arguments. The script's usage text is the measure: an option or plain word missing there is a
// problem.
void CheckCommand(const TTree& tree, const TDocument& document, int line,
                  const std::string& command, TReport& report) {
  const std::vector<std::string> words = Words(command);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string word = Bare(words[i]);
    if (!std::regex_match(word, ScriptName())) continue;
    // A script is run by a path: "./x.sh" or "folder/x.sh"; a bare name is
    // a file's name in prose, for CheckPaths.
    if (word.find('/') == std::string::npos) continue;
    // Taken from the root, whichever folder the document is in.
    const std::string path = Normal("", StartsWith(word, "./") ? word.substr(2) : word);
    const std::string top = path.substr(0, path.find('/'));
    // A script under a top folder the tree does not have cannot be judged. One directly in the
    // root, as "./x.sh", has no folder to go by and is looked up below.
    if (path.find('/') != std::string::npos && tree.TopLevel.count(top) == 0) {
      report.NotChecked["scripts outside the tree"].insert(word);
      continue;
    }
    if (path.empty() || tree.Paths.count(path) == 0) {
      report.Problems.push_back(Where(document, line) + ": the script " + word +
                                " is not in the tree");
      continue;
    }
    const std::string usage = UsageText(ReadFile(tree.Root / path));
    std::set<std::string> usageWords;
    {
      std::string current;
      // The added space ends the last word. Hyphens belong to words, so "[--fast|--slow]" gives
      // "--fast" and "--slow".
      for (char c : Lower(usage) + " ") {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') {
          current += c;
        } else {
          if (!current.empty()) usageWords.insert(current);
          current.clear();
        }
      }
    }
    for (std::size_t j = i + 1; j < words.size() && !EndsCommand(words[j]); ++j) {
      std::string argument = words[j];
      // "[--tiling]" in a usage line shown in the documents.
      argument.erase(std::remove(argument.begin(), argument.end(), '['), argument.end());
      argument.erase(std::remove(argument.begin(), argument.end(), ']'), argument.end());
      argument = Bare(argument);
      if (StartsWith(argument, "--")) {
        // "--size=3" is looked up as "--size"; without a "=" the whole argument is the option.
        const std::string option = argument.substr(0, argument.find('='));
        if (usageWords.count(Lower(option)) == 0) {
          report.Problems.push_back(Where(document, line) + ": " + word + " " + option +
                                    ": the option is not in the script's usage text");
        }
      } else if (std::regex_match(argument, std::regex("[a-z][a-z0-9]*"))) {
        // Values written as plain lower-case words come here too: in "--mode fast" both "--mode"
        // and "fast" must be in the usage text.
        if (usageWords.count(argument) == 0) {
          report.Problems.push_back(Where(document, line) + ": " + word + " " + argument +
                                    ": the word is not in the script's usage text");
        }
      }
      // Anything else is a value (a folder, a number, a placeholder).
    }
  }
}

}  // namespace

// Makes the name by which a link reaches a heading: "What's new?" becomes "whats-new". Spaces are
// not merged, so "A & B" gives "a--b". CheckLinks adds the numbers for repeated headings.
std::string Anchor(const std::string& heading) {
  std::string anchor;
  for (char c : heading) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '_') {
      anchor += static_cast<char>(std::tolower(u));
    } else if (c == ' ') {
      anchor += '-';
    }
    // Punctuation and whatever is not ASCII are dropped.
  }
  return anchor;
}

// Collects the comment lines or the docstring at the top of the script, and after them only lines
// that contain "usage" in whatever case. CheckCommand takes its known options and words from the
// result.
std::string UsageText(const std::string& script) {
  std::istringstream in(script);
  std::string line;
  std::string usage;
  bool header = true;
  bool docstring = false;
  bool first = true;
  while (std::getline(in, line)) {
    // Only a first line can be the interpreter line; it is skipped without ending the header.
    if (first && StartsWith(line, "#!")) {
      first = false;
      continue;
    }
    first = false;
    if (header) {
      if (docstring) {
        usage += line + '\n';
        if (line.find("\"\"\"") != std::string::npos) header = false;
        continue;
      }
      if (StartsWith(line, "\"\"\"")) {
        docstring = true;
        usage += line + '\n';
        // The search starts after the opening quotes, which would otherwise be taken for the
        // closing ones of a one-line docstring.
        if (line.find("\"\"\"", 3) != std::string::npos) header = false;
        continue;
      }
      if (StartsWith(line, "#") || StartsWith(line, "//")) {
        usage += line + '\n';
        continue;
      }
      // The first other line, even a blank one, ends the header for good, and is itself still
      // tested for "usage" below.
      header = false;
    }
    if (Lower(line).find("usage") != std::string::npos) usage += line + '\n';
  }
  return usage;
}

TTree ReadTree(const fs::path& root) {
  TTree tree;
  tree.Root = root;
  static const std::regex option(R"(option\(\s*(TITLESCREEN_\w+))");
  // Finds set() calls with CACHE before the first closing parenthesis; a plain set() makes no
  // option that -D is checked against.
  static const std::regex cache(R"(set\(\s*(TITLESCREEN_\w+)\s[^)]*\bCACHE\b)");
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string relative = fs::relative(it->path(), root).generic_string();
    const std::string name = it->path().filename().string();
    // Left out of Paths and TopLevel alike, so that CheckPaths lists a path under a build folder
    // as not checked and does not report it missing.
    if (it.depth() == 0 && (name == ".git" || StartsWith(name, "build"))) {
      // Skipping the entry is not enough: without this the iterator would still go down into the
      // folder.
      it.disable_recursion_pending();
      continue;
    }
    if (name == "node_modules") {
      it.disable_recursion_pending();
      continue;
    }
    // Folders are entered as well as files, since documents name both; the steps after the
    // regular-file test are for files only.
    tree.Paths.insert(relative);
    if (it.depth() == 0) tree.TopLevel.insert(name);
    if (!it->is_regular_file()) continue;
    tree.Basenames.insert(name);
    if (name == "CMakeLists.txt" || EndsWith(name, ".cmake")) {
      const std::string text = ReadFile(it->path());
      // The newline keeps the last word of one file from joining the first of the next.
      tree.BuildText += text + '\n';
      for (const std::regex* r : {&option, &cache}) {
        for (auto m = std::sregex_iterator(text.begin(), text.end(), *r);
             m != std::sregex_iterator(); ++m) {
          tree.CacheOptions.insert((*m)[1].str());
        }
      }
    }
    // Documents stay out, because CheckNames asks whether a name occurs anywhere besides them.
    // Files of 1000000 bytes or more are not read.
    if (!EndsWith(name, ".md") && it->file_size() < 1000000) {
      tree.SourceText += ReadFile(it->path()) + '\n';
    }
  }
  return tree;
}

void CheckLinks(const TTree& tree, const std::vector<TDocument>& documents, TReport& report) {
  // The documents as given, and the others as the tree holds them.
  std::map<std::string, std::string> texts;
  for (const TDocument& document : documents) texts[document.Path] = document.Text;
  std::map<std::string, std::set<std::string>> anchors;  // document -> its anchors
  // Works out a document's anchors on first use and keeps them. The returned reference stays valid
  // because a std::map does not move its entries when others are added.
  auto anchorsOf = [&](const std::string& path) -> const std::set<std::string>& {
    auto found = anchors.find(path);
    if (found != anchors.end()) return found->second;
    std::set<std::string>& set = anchors[path];
    std::map<std::string, int> seen;
    const auto given = texts.find(path);
    // The text handed in goes before the one on disk, so links are checked against the documents
    // as given.
    const std::string text = given != texts.end() ? given->second : ReadFile(tree.Root / path);
    for (std::string heading : Parse(text).Headings) {
      heading.erase(std::remove(heading.begin(), heading.end(), '`'), heading.end());
      const std::string anchor = Anchor(heading);
      // Equal headings are numbered from the second on: "keys", "keys-1", "keys-2".
      const int n = seen[anchor]++;
      set.insert(n == 0 ? anchor : anchor + "-" + std::to_string(n));
    }
    return set;
  };
  static const std::regex link(R"(!?\[[^\]]*\]\(([^)\s]+)(\s+"[^"]*")?\))");
  for (const TDocument& document : documents) {
    const TParsed parsed = Parse(document.Text);
    const std::string& text = parsed.ProseWithoutCode;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), link);
         it != std::sregex_iterator(); ++it) {
      const std::string target = (*it)[1].str();
      const int line = LineAt(text, it->position());
      if (target.find("://") != std::string::npos || StartsWith(target, "mailto:")) {
        report.NotChecked["links to the web (no network)"].insert(target);
        continue;
      }
      const std::size_t hash = target.find('#');
      const std::string file = target.substr(0, hash);
      const std::string anchor = hash == std::string::npos ? "" : target.substr(hash + 1);
      // "#keys" alone means the document itself; other targets are relative to the document's
      // folder, not to the root.
      const std::string path = file.empty() ? document.Path : Normal(FolderOf(document.Path), file);
      if (path.empty() || (texts.count(path) == 0 && !TreeHas(tree, path))) {
        report.Problems.push_back(Where(document, line) + ": the link " + target +
                                  " leads to nothing in the tree");
        continue;
      }
      // A link to a file or folder as a whole is settled once the target exists.
      if (anchor.empty()) continue;
      if (!EndsWith(path, ".md")) {
        report.Problems.push_back(Where(document, line) + ": the link " + target +
                                  " names a section of a file that has none");
      } else if (anchorsOf(path).count(anchor) == 0) {
        report.Problems.push_back(Where(document, line) + ": the link " + target + ": " + path +
                                  " has no section #" + anchor);
      }
    }
  }
}

void CheckPaths(const TTree& tree, const std::vector<TDocument>& documents, TReport& report) {
  for (const TDocument& document : documents) {
    // The range binds to a member of Parse's temporary result, which keeps the whole result alive
    // for the loop.
    for (const TCodeSpan& span : Parse(document.Text).Spans) {
      bool changedFolder = false;  // after "cd", paths are from elsewhere
      for (const std::string& raw : Words(span.Text)) {
        const std::string word = Bare(raw);
        if (word == "cd") changedFolder = true;
        // Only words with a slash are set aside; a bare file name is still looked up by name,
        // since that does not depend on the folder.
        if (changedFolder && word.find('/') != std::string::npos) {
          report.NotChecked["paths after a cd"].insert(word);
          continue;
        }
        // Options, assignments, web addresses and shell variables are not paths.
        if (word.empty() || StartsWith(word, "-") || word.find('=') != std::string::npos ||
            word.find("://") != std::string::npos || word.find('$') != std::string::npos) {
          continue;
        }
        if (word.find('/') != std::string::npos) {
          if (StartsWith(word, "/") || StartsWith(word, "~")) {
            report.NotChecked["paths of the system"].insert(word);
            continue;
          }
          if (word.find('<') != std::string::npos || word.find("...") != std::string::npos ||
              word.find('{') != std::string::npos) {
            report.NotChecked["paths with a placeholder"].insert(word);
            continue;
          }
          if (std::regex_match(word, ScriptName())) continue;  // CheckScripts' business
          // From the root, or from the document's folder when it says so.
          const bool fromDocument = StartsWith(word, "../") || StartsWith(word, "./");
          // In "docs/a.md", "./b.md" means "docs/b.md", while "src/b.cpp" is taken from the root.
          const std::string path = Normal(fromDocument ? FolderOf(document.Path) : "", word);
          const std::string top = path.substr(0, path.find('/'));
          if (path.empty() || tree.TopLevel.count(top) == 0) {
            report.NotChecked["paths outside the source tree (built or installed)"].insert(word);
            continue;
          }
          if (!TreeHas(tree, path)) {
            report.Problems.push_back(Where(document, span.Line) + ": `" + word +
                                      "` is not in the tree");
          }
          continue;
        }
        // A bare word without a known extension is a command or an identifier, and a bare pattern
        // names no single file.
        if (!HasSourceExtension(word) || word.find('*') != std::string::npos) continue;
        // The name may belong to a file in whatever folder; otherwise it must stand in the CMake
        // files as something they mention.
        if (tree.Basenames.count(word) == 0 && !BuildNames(tree, word)) {
          report.Problems.push_back(Where(document, span.Line) + ": `" + word +
                                    "` is no file of the tree, nor one the build makes");
        }
      }
    }
  }
}

void CheckScripts(const TTree& tree, const std::vector<TDocument>& documents, TReport& report) {
  for (const TDocument& document : documents) {
    const TParsed parsed = Parse(document.Text);
    for (const TCodeSpan& span : parsed.Spans) {
      CheckCommand(tree, document, span.Line, span.Text, report);
    }
    for (const TFence& fence : parsed.Fences) {
      if (!IsShell(fence)) {
        if (!fence.Lines.empty()) {
          // TFence does not keep the line of its opening, so it is reckoned as the one before the
          // first line inside. An empty block has no such line and is passed over.
          report.NotChecked["fenced blocks that are not shell (read as text)"].insert(
              Where(document, fence.Lines.front().first - 1));
        }
        continue;
      }
      for (const auto& [line, command] : Commands(fence)) {
        CheckCommand(tree, document, line, command, report);
      }
    }
  }
}

void CheckNames(const TTree& tree, const std::vector<TDocument>& documents, TReport& report) {
  // The name has to end in a letter or digit, so "-DTITLESCREEN_X=ON" gives TITLESCREEN_X.
  static const std::regex defined(R"(-D(TITLESCREEN_[A-Z0-9_]*[A-Z0-9]))");
  // The ending leaves out names that stand for a group: "TITLESCREEN_X*" and "TITLESCREEN_X_*"
  // match nothing, rather than being read as TITLESCREEN_X.
  static const std::regex named(R"(\bTITLESCREEN_[A-Z0-9_]*[A-Z0-9]\b(?![<*_]))");
  for (const TDocument& document : documents) {
    // The raw text, so names in fenced blocks and in HTML comments count too.
    const std::string& text = document.Text;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), defined);
         it != std::sregex_iterator(); ++it) {
      // Being used somewhere in the build is not enough: the variable must be declared by option()
      // or as a cache entry.
      if (tree.CacheOptions.count((*it)[1].str()) == 0) {
        report.Problems.push_back(Where(document, LineAt(text, it->position())) + ": -D" +
                                  (*it)[1].str() +
                                  " is no option() or cache variable of the build");
      }
    }
    for (auto it = std::sregex_iterator(text.begin(), text.end(), named);
         it != std::sregex_iterator(); ++it) {
      const std::string name = it->str();
      // A -D option is the build's business, above.
      if (it->position() >= 2 && text.compare(it->position() - 2, 2, "-D") == 0) continue;
      if (tree.SourceText.find(name) == std::string::npos) {
        report.Problems.push_back(Where(document, LineAt(text, it->position())) + ": " + name +
                                  " is named nowhere in the tree but the documents");
      }
    }
  }
}

}  // namespace docs
