/*
 * Runs a Node driver as a child process and talks to it over two pipes, one command line out and
 * one answer line back. The constructor forks the driver and waits for its greeting; after that
 * each public call goes through Ask, which returns the text after "ok" or records the reason in
 * Failure_. State picks its values out of a JSON answer with the small field readers, while Client
 * has the driver write an image file and reads that back. Commands run strictly one at a time,
 * since answers are matched to them by order alone. The destructor asks the driver to quit and
 * kills its process group if it lingers.
 */
#include "BrowserSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "Process.h"

namespace e2e {

namespace {

// The limit for one whole answer, however many reads it takes.
constexpr int kAnswerMs = 30000;

// The value of "name": in a flat JSON object of the driver's, as written by
// JSON.stringify (strings, numbers, null, booleans, arrays of strings).
std::string Unescape(const std::string& s, std::size_t& i) {
  // On entry i is at the opening quote; on return it is one past the closing quote, which lets
  // ListField carry on from there.
  std::string out;
  for (++i; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    switch (c) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'u': {
        // Four hex digits become UTF-8: 00e9 is below 0x800 and gives the bytes C3 A9. i stops on
        // the last digit because the loop steps past it.
        const unsigned code = static_cast<unsigned>(std::stoul(s.substr(i + 1, 4), nullptr, 16));
        i += 4;
        if (code < 0x80) {
          out += static_cast<char>(code);
        } else if (code < 0x800) {
          out += static_cast<char>(0xC0 | (code >> 6));
          out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
          out += static_cast<char>(0xE0 | (code >> 12));
          out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (code & 0x3F));
        }
        break;
      }
      default:
        out += c;
        break;
    }
  }
  ++i;
  return out;
}

std::size_t ValueAt(const std::string& json, const std::string& name) {
  // Quotes inside a JSON string are escaped, so text in a value that looks like this key cannot
  // match. The colon must be followed directly by the value, as JSON.stringify writes it without
  // spaces.
  const std::string key = "\"" + name + "\":";
  const std::size_t at = json.find(key);
  return at == std::string::npos ? std::string::npos : at + key.size();
}

std::string StringField(const std::string& json, const std::string& name) {
  std::size_t i = ValueAt(json, name);
  if (i == std::string::npos || json[i] != '"') return "";
  return Unescape(json, i);
}

// For numbers, null and booleans only: the value ends at the first comma or brace, so
// "presents":12, gives 12.
std::string RawField(const std::string& json, const std::string& name) {
  const std::size_t i = ValueAt(json, name);
  if (i == std::string::npos) return "";
  const std::size_t end = json.find_first_of(",}", i);
  return json.substr(i, end - i);
}

std::vector<std::string> ListField(const std::string& json, const std::string& name) {
  std::vector<std::string> out;
  std::size_t i = ValueAt(json, name);
  if (i == std::string::npos || json[i] != '[') return out;
  ++i;
  while (i < json.size() && json[i] != ']') {
    // Unescape consumes the whole string, so a bracket or comma inside an entry does not end the
    // list.
    if (json[i] == '"') {
      out.push_back(Unescape(json, i));
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string WebPageFolder() {
  const char* dir = std::getenv("TITLESCREEN_WEB_PAGE");
  return dir ? dir : "";
}

std::string MissingForBrowser() {
  std::string missing;
  if (!OnPath("node")) missing += " node";
  const char* chromium = std::getenv("CHROMIUM");
  if (access(chromium ? chromium : "/usr/bin/chromium", X_OK) != 0) missing += " chromium";
  const std::string page = WebPageFolder();
  if (page.empty() || access((page + "/titlescreen.wasm").c_str(), R_OK) != 0) {
    missing += " the web build (TITLESCREEN_WEB_PAGE: scripts/test-web.sh builds it)";
  }
  // Each part was added with a leading space; the first one is dropped.
  return missing.empty() ? "" : missing.substr(1);
}

TBrowserSession::TBrowserSession(const std::string& folder, const std::string& logPath)
    : Folder_(folder) {
  int to[2], from[2];
  if (pipe2(to, O_CLOEXEC) != 0 || pipe2(from, O_CLOEXEC) != 0) {
    Failure_ = "no pipes";
    return;
  }
  const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Pid_ = fork();
  if (Pid_ == 0) {
    setpgid(0, 0);
    // dup2 clears close-on-exec on the copies, so the driver keeps these while the original pipe
    // ends close at exec.
    dup2(to[0], 0);
    dup2(from[1], 1);
    if (log >= 0) dup2(log, 2);
    execlp("node", "node", TITLESCREEN_BROWSER_DRIVER, folder.c_str(), nullptr);
    _exit(127);
  }
  if (log >= 0) close(log);
  // The parent must drop the child's ends, or read would never report the end of the stream when
  // the driver dies.
  close(to[0]);
  close(from[1]);
  To_ = to[1];
  From_ = from[0];
  if (Pid_ < 0) {
    Failure_ = "cannot start node";
    return;
  }
  // Set on both sides of the fork, so the group exists whichever process runs first.
  setpgid(Pid_, Pid_);
  // The driver says "ok ready" once the browser is up.
  Shots_ = 0;
  // An empty command sends nothing and only waits for the greeting line.
  if (!Ask("")) Failure_ = "the browser did not start: " + Failure_;
}

TBrowserSession::~TBrowserSession() {
  if (Pid_ > 0) {
    // After a failure no quit is sent, as it could cost another full wait for an answer. Either
    // way the driver gets about 2 seconds (100 times 20 ms) to exit before the group is killed.
    if (Failure_.empty()) Ask("quit");
    // The driver, its browser and the browser's helpers: one process group.
    for (int i = 0; i < 100; ++i) {
      int status = 0;
      if (waitpid(Pid_, &status, WNOHANG) == Pid_) {
        Pid_ = -1;
        break;
      }
      usleep(20000);
    }
    if (Pid_ > 0) {
      kill(-Pid_, SIGKILL);
      waitpid(Pid_, nullptr, 0);
    }
  }
  if (To_ >= 0) close(To_);
  if (From_ >= 0) close(From_);
}

std::optional<std::string> TBrowserSession::Ask(const std::string& command) {
  if (To_ < 0 || From_ < 0) return std::nullopt;
  if (!command.empty()) {
    const std::string line = command + "\n";
    if (write(To_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      Failure_ = "the driver is gone";
      return std::nullopt;
    }
  }
  const auto deadline = Clock::now() + milliseconds(kAnswerMs);
  std::size_t end;
  while ((end = Buffered_.find('\n')) == std::string::npos) {
    // Recomputed for each poll, so output arriving in pieces cannot extend the deadline.
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    pollfd p{From_, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
      Failure_ = "no answer to \"" + command + "\"";
      return std::nullopt;
    }
    char chunk[65536];
    const ssize_t n = read(From_, chunk, sizeof chunk);
    if (n <= 0) {
      Failure_ = "the driver ended";
      return std::nullopt;
    }
    Buffered_.append(chunk, static_cast<std::size_t>(n));
  }
  const std::string answer = Buffered_.substr(0, end);
  // Bytes after the newline stay buffered for the next call.
  Buffered_.erase(0, end + 1);
  if (answer.rfind("ok", 0) != 0) {
    Failure_ = answer;
    return std::nullopt;
  }
  // "ok ready" gives "ready"; a bare "ok" gives an empty string, which still counts as success.
  return answer.size() > 3 ? answer.substr(3) : "";
}

bool TBrowserSession::Open() { return Ask("open").has_value(); }

bool TBrowserSession::Hide() { return Ask("hide").has_value(); }

bool TBrowserSession::Show() { return Ask("show").has_value(); }

bool TBrowserSession::Key(const std::string& name) { return Ask("key " + name).has_value(); }

std::optional<TImage> TBrowserSession::Client() {
  // Two file names take turns, so a shot never overwrites the one just before it.
  const std::string path = Folder_ + "/shot" + std::to_string(Shots_++ % 2) + ".ppm";
  const auto size = Ask("shot " + path);
  if (!size) return std::nullopt;
  // No client area is a valid answer, an empty image, unlike the nullopt of a failed command.
  if (*size == "0 0") return TImage{};
  return ParsePpm(ReadWholeFile(path));
}

std::optional<TPageState> TBrowserSession::State() {
  const auto json = Ask("state");
  if (!json) return std::nullopt;
  TPageState s;
  s.Title = StringField(*json, "title");
  s.Ended = RawField(*json, "ended") != "null";
  s.Status = StringField(*json, "status");
  s.Focused = StringField(*json, "focused");
  s.Dialogs = ListField(*json, "dialogs");
  s.Console = ListField(*json, "console");
  s.Presents = std::atol(RawField(*json, "presents").c_str());
  s.PixelsPut = std::atol(RawField(*json, "pixelsPut").c_str());
  const std::string first = RawField(*json, "firstFrameMs");
  s.FirstFrameMs = first == "null" || first.empty() ? -1 : std::atof(first.c_str());
  return s;
}

}  // namespace e2e
