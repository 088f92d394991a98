/*
 * Drives the web build in headless Chromium through a Node driver process, exchanging one line of
 * text for another over two FIFOs. Start links the built page into the test's folder, makes the
 * FIFOs, launches the driver and waits until the page is open; the other commands need that to
 * have succeeded. They go through Ask, which sends a line and waits for its answer, and the
 * structured ones through AskJson on top of it. Both leave the reason for a failure in Failure_.
 * The checks return an empty string when all is well, else a sentence for the test's report.
 */
#include "BrowserSession.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace e2e {

namespace fs = std::filesystem;

namespace {

// Chromium's start on a machine busy with other tests, and the page's load.
constexpr milliseconds kBrowserStart{60000};
// One command: most take milliseconds, but a busy machine may stall the
// browser for seconds. An answer that comes later would answer the next
// command: after a missed one the session stops asking.
constexpr milliseconds kCommand{15000};

// The files of the built page, which the driver serves beside the pictures.
const char* const kPageFiles[] = {"titlescreen.html", "titlescreen-page.js", "titlescreen.css",
                                  "titlescreen.js",   "titlescreen.wasm",    "titlescreen.png"};

std::string WebPageFolder() {
  const char* dir = std::getenv("TITLESCREEN_WEB_PAGE");
  return dir ? dir : "";
}

// Rounds to the nearest whole number, so 639.6 gives 640. A missing member or one of another kind
// gives -1, which no expected position or size equals, so an incomplete answer fails a comparison
// instead of passing as 0.
int Whole(const TJson* value) {
  return value && value->Kind == TJson::TKind::Number ? static_cast<int>(std::lround(value->Number))
                                                      : -1;
}

std::string Text(const TJson* value) {
  return value && value->Kind == TJson::TKind::String ? value->String : "";
}

double Number(const TJson* value, double otherwise) {
  return value && value->Kind == TJson::TKind::Number ? value->Number : otherwise;
}

// A missing member counts as false, so an answer without "current" makes Layout report a page that
// is not laid out yet.
bool Flag(const TJson* value) { return value && value->Kind == TJson::TKind::Bool && value->Bool; }

TRect Place(const TJson& box) {
  return TRect{Whole(box.Find("left")), Whole(box.Find("top")), Whole(box.Find("width")),
               Whole(box.Find("height"))};
}

// The page's rule: the largest whole number of device pixels per pixel
// that fits the viewport, at least 1.
int FittingScale(int width, int height, int viewportWidth, int viewportHeight, double ratio) {
  // Keeps the divisions below from dividing by zero. A scale of 1 is also the least that the last
  // line gives.
  if (width <= 0 || height <= 0) return 1;
  // Example: a 320 x 240 picture in a viewport of 1000 x 600 at ratio 1.5 has 1500 x 900 device
  // pixels. That is 4 times across and 3 times down, so the scale is 3.
  const int across = static_cast<int>(std::floor(viewportWidth * ratio / width));
  const int down = static_cast<int>(std::floor(viewportHeight * ratio / height));
  return std::max(1, std::min(across, down));
}

// The browser's name of an X keysym name.
std::string BrowserKey(const std::string& key) {
  static const std::map<std::string, std::string> keys{{"Up", "ArrowUp"},
                                                       {"Down", "ArrowDown"},
                                                       {"Return", "Enter"},
                                                       {"KP_Enter", "NumpadEnter"},
                                                       {"Escape", "Escape"}};
  const auto found = keys.find(key);
  // Thrown while Key is still putting its command together, so an unknown key sends nothing to the
  // driver.
  if (found == keys.end()) throw std::invalid_argument("no browser key for " + key);
  return found->second;
}

}  // namespace

std::string MissingForBrowser() {
  std::string missing;
  // Puts ", " before each item but the first, so the result reads as one list and stays empty when
  // nothing is missing.
  auto add = [&](const std::string& what) { missing += (missing.empty() ? "" : ", ") + what; };
  if (!OnPath("node")) add("node (Debian package nodejs)");
  const char* chromium = std::getenv("CHROMIUM");
  // An empty CHROMIUM counts as unset and falls back to the usual path.
  if (access(chromium && *chromium ? chromium : "/usr/bin/chromium", X_OK) != 0)
    add("chromium (Debian package chromium)");
  const std::string page = WebPageFolder();
  for (const char* file : kPageFiles) {
    // Without the test for an empty folder the paths would begin at the root, as
    // "/titlescreen.html". The page is named once, however many of its files are absent, hence the
    // break.
    if (page.empty() || access((page + "/" + file).c_str(), R_OK) != 0) {
      add("the web build's page in TITLESCREEN_WEB_PAGE (scripts/test-web.sh builds it)");
      break;
    }
  }
  return missing;
}

std::unique_ptr<TSession> MakeBrowserSession(const std::string& workDir) {
  return std::make_unique<TBrowserSession>(workDir);
}

// Only remembers the folder, in which Start later makes the FIFOs; no process runs yet and Ask
// refuses commands until then.
TBrowserSession::TBrowserSession(const std::string& workDir) : WorkDir_(workDir) {}

// Asks the driver to quit and gives it time to exit before StopProgram. The channel is closed last
// because the quit command still needs it. If a missed answer has closed it already, Ask returns
// at once and StopProgram follows directly.
TBrowserSession::~TBrowserSession() {
  if (Started() && Program().Running() && Ask("quit", kToolTimeout)) {
    int status = 0;
    Program().WaitExit(kToolTimeout, status);
  }
  StopProgram();
  CloseChannel();
}

// Sets both ends to -1, so that a second call closes nothing twice and Ask sees that the channel
// is gone. It runs after a missed answer and again in the destructor.
void TBrowserSession::CloseChannel() {
  if (To_ >= 0) close(To_);
  if (From_ >= 0) close(From_);
  To_ = From_ = -1;
}

void TBrowserSession::Start(const std::string& dir, const std::vector<std::string>&) {
  Dir_ = dir;
  for (const char* file : kPageFiles) {
    std::error_code error;
    // The target is made absolute because a relative one would be looked up from the test's
    // folder, not from the current directory. A file of the same name already in dir is an error,
    // so a folder cannot be started in twice.
    fs::create_symlink(fs::absolute(fs::path(WebPageFolder()) / file), fs::path(dir) / file, error);
    if (error)
      throw std::runtime_error("cannot link " + std::string(file) + ": " + error.message());
  }
  // Opened for reading and writing, so that neither open waits for the
  // driver, and a driver that has gone leaves a pipe that is merely silent.
  const std::string to = WorkDir_ + "/driver-commands", from = WorkDir_ + "/driver-answers";
  // mkfifo fails on a name that exists, so each session needs a work folder without FIFOs from an
  // earlier one.
  if (mkfifo(to.c_str(), 0600) != 0 || mkfifo(from.c_str(), 0600) != 0)
    throw std::runtime_error("cannot make the driver's FIFOs in " + WorkDir_);
  // Close-on-exec keeps these descriptors out of the driver, which gets the two paths as arguments
  // instead.
  To_ = open(to.c_str(), O_RDWR | O_CLOEXEC);
  From_ = open(from.c_str(), O_RDWR | O_CLOEXEC);
  if (To_ < 0 || From_ < 0) throw std::runtime_error("cannot open the driver's FIFOs");
  // Served as a careful web host serves it, under kHostPolicy.
  Launch({"node", TITLESCREEN_BROWSER_DRIVER, "--session", to, from, "--policy", kHostPolicy, dir},
         MakeEnvironment({}, {}), dir);
  // "ok ready" once the browser is up; then the page loads, and with it
  // the pictures and the program.
  if (!Ask("", kBrowserStart)) throw std::runtime_error("the browser did not start: " + Failure_);
  // Has a patience of its own, so a slow start of the browser takes nothing from the time for the
  // page's load.
  if (!Ask("open", kBrowserStart)) throw std::runtime_error("the page did not open: " + Failure_);
}

// Sends one command and collects bytes in Buffered_ until a whole line is there. Commands and
// answers are matched by order alone, so there must be exactly one answer read for each command
// sent. A success does not clear Failure_, which therefore only says something after an empty
// result.
std::optional<std::string> TBrowserSession::Ask(const std::string& command, milliseconds patience) {
  if (To_ < 0 || !Started()) {
    // Keeps an earlier reason: once a missed answer has closed the channel, later commands fail
    // here and still report the answer that was missed.
    if (Failure_.empty()) Failure_ = "the browser is not started";
    return std::nullopt;
  }
  // An empty command writes nothing and only waits for a line, as Start does for the driver's
  // greeting.
  if (!command.empty()) {
    const std::string line = command + "\n";
    if (write(To_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      Failure_ = "cannot write to the driver";
      return std::nullopt;
    }
  }
  // One deadline for the whole answer, however many pieces it comes in. It is looked at only while
  // no complete line is buffered.
  const auto deadline = Clock::now() + patience;
  std::size_t end;
  while ((end = Buffered_.find('\n')) == std::string::npos) {
    if (Clock::now() >= deadline) {
      Failure_ = "no answer to \"" + command + "\"";
      CloseChannel();
      return std::nullopt;
    }
    pollfd p{From_, POLLIN, 0};
    // Waits in slices of 100 ms, so that the deadline and the driver's end are noticed soon even
    // when nothing arrives. The session holds a writing end of this FIFO itself, so the driver's
    // exit causes no end of file that poll could report.
    const int ready = poll(&p, 1, 100);
    if (ready < 0 && errno != EINTR) {
      Failure_ = "the driver's answers cannot be read";
      return std::nullopt;
    }
    if (ready <= 0) {
      // The driver ends with the page's program: no answer comes then.
      if (!Program().Running()) {
        // Reached only when the pipe has been quiet for a slice, so an answer that the driver
        // wrote just before its end is still read first.
        Failure_ = "the driver has ended";
        return std::nullopt;
      }
      continue;
    }
    char chunk[65536];
    const ssize_t n = read(From_, chunk, sizeof chunk);
    if (n > 0) Buffered_.append(chunk, static_cast<std::size_t>(n));
  }
  const std::string answer = Buffered_.substr(0, end);
  // Removes the line with its newline and keeps whatever came after it for the next call.
  Buffered_.erase(0, end + 1);
  // Whatever does not begin with "ok" is the driver's error text and becomes the reason as it
  // stands.
  if (answer.rfind("ok", 0) != 0) {
    Failure_ = answer;
    return std::nullopt;
  }
  // Drops "ok" and the space: "ok 640 480" gives "640 480". A bare "ok" gives an empty string,
  // which is still a success, so callers test whether there is a value and not whether it has
  // text.
  return answer.size() > 3 ? answer.substr(3) : "";
}

std::optional<TJson> TBrowserSession::AskJson(const std::string& command) {
  const auto answer = Ask(command, kCommand);
  if (!answer) return std::nullopt;
  try {
    return ParseJson(*answer);
  } catch (const std::runtime_error& e) {
    // The line has been taken from the buffer by now, so the channel stays in step and the next
    // command can follow.
    Failure_ = "the driver's answer to \"" + command + "\": " + e.what();
    return std::nullopt;
  }
}

// An answer that is JSON but no object means that there is no canvas to speak of yet. The window's
// size is the canvas's own, not the size at which the page shows it.
std::optional<TWindow> TBrowserSession::MainWindow() {
  const auto canvas = AskJson("window");
  if (!canvas || canvas->Kind != TJson::TKind::Object) return std::nullopt;
  return TWindow{"canvas", Text(canvas->Find("title")),
                 TRect{Whole(canvas->Find("left")), Whole(canvas->Find("top")),
                       Whole(canvas->Find("width")), Whole(canvas->Find("height"))}};
}

std::optional<TWindow> TBrowserSession::ErrorBox() {
  const auto dialog = AskJson("dialog");
  if (!dialog || dialog->Kind != TJson::TKind::Object) return std::nullopt;
  // For "titlescreen\n\nNo picture" the title below becomes "titlescreen"; a message without a
  // line break is taken whole. The alert has no place on the page, so its rectangle stays empty.
  const std::string message = Text(dialog->Find("message"));
  // SDL's message box puts its title on the alert's first line.
  return TWindow{Text(dialog->Find("type")), message.substr(0, message.find('\n')), TRect{}};
}

std::string TBrowserSession::DescribeWindows() {
  std::string seen;
  if (const auto canvas = MainWindow()) {
    seen += " the canvas, " + Describe(canvas->Shown) + ", in the page \"" + canvas->Title + "\"";
  }
  if (const auto box = ErrorBox()) seen += " an " + box->Id + " \"" + box->Title + "\"";
  if (!Started() || !Program().Running()) seen += " (the driver has ended)";
  // Each part above begins with a space, as " none" does, so the caller can append the result
  // directly to its own words.
  return seen.empty() ? " none (" + Failure_ + ")" : seen;
}

std::optional<TImage> TBrowserSession::Screenshot(const TWindow&) {
  // Two files in turn: the last one stays for a look after a failure.
  const std::string path = Dir_ + "/canvas" + std::to_string(Shots_++ % 2) + ".ppm";
  // The command returns the size of the picture it has written; "0 0" means that there is none,
  // and then the file is not read.
  const auto size = Ask("shot " + path, kCommand);
  if (!size || *size == "0 0") return std::nullopt;
  return ParsePpm(ReadWholeFile(path));
}

// Asks the page afresh instead of trusting the window passed in, which lacks the shown size and
// the viewport. The canvas's own size must be that of the picture, and its shown rectangle must
// match ExpectedCanvas exactly, without tolerance.
std::string TBrowserSession::CheckPlacement(const TWindow&, int width, int height, TSizeOf) {
  const auto canvas = AskJson("window");
  if (!canvas || canvas->Kind != TJson::TKind::Object) return "the canvas shows no frame";
  const int w = Whole(canvas->Find("width")), h = Whole(canvas->Find("height"));
  const TRect shown{Whole(canvas->Find("left")), Whole(canvas->Find("top")),
                    Whole(canvas->Find("shownWidth")), Whole(canvas->Find("shownHeight"))};
  const int viewportWidth = Whole(canvas->Find("viewportWidth"));
  const int viewportHeight = Whole(canvas->Find("viewportHeight"));
  const double ratio = Number(canvas->Find("ratio"), 1);
  // Only for the message below; ExpectedCanvas works out the same scale for itself.
  const int scale = FittingScale(width, height, viewportWidth, viewportHeight, ratio);
  const TRect expected = ExpectedCanvas(width, height, viewportWidth, viewportHeight, ratio);
  if (w == width && h == height && shown.Left == expected.Left && shown.Top == expected.Top &&
      shown.Width == expected.Width && shown.Height == expected.Height)
    return "";
  return "the canvas is " + std::to_string(w) + " x " + std::to_string(h) + ", shown " +
         Describe(shown) + " in a viewport of " + std::to_string(viewportWidth) + " x " +
         std::to_string(viewportHeight) + "; expected " + std::to_string(width) + " x " +
         std::to_string(height) + " shown at " + std::to_string(scale) + " x, " +
         Describe(expected);
}

TRect ExpectedCanvas(int width, int height, int viewportWidth, int viewportHeight, double ratio) {
  // Example: 320 x 240 in a viewport of 1001 x 600 at ratio 1.5 gets scale 3 and is shown as 640 x
  // 480 CSS pixels. The room at the left is 361 / 2 * 1.5 = 270.75 device pixels, floored to 270,
  // which is 180 CSS pixels; unfloored it would round to 181. The top is 60.
  const int scale = FittingScale(width, height, viewportWidth, viewportHeight, ratio);
  const double shownWidth = width * scale / ratio, shownHeight = height * scale / ratio;
  // Centred on whole device pixels, or at the top left when it does not fit.
  auto start = [&](int room, double shown) {
    return static_cast<int>(
        std::lround(std::max(0.0, std::floor((room - shown) / 2 * ratio)) / ratio));
  };
  return TRect{start(viewportWidth, shownWidth), start(viewportHeight, shownHeight),
               static_cast<int>(std::lround(shownWidth)),
               static_cast<int>(std::lround(shownHeight))};
}

std::string TBrowserSession::CheckIdentity(const TWindow& window) {
  return window.Title == "Form1" ? "" : "the page's title is \"" + window.Title + "\"";
}

// Fetches the alert again because the box carries only its first line, while the comparison needs
// the whole text.
std::string TBrowserSession::CheckErrorBoxText(const TWindow& box, const std::string& message) {
  const auto dialog = AskJson("dialog");
  if (!dialog || dialog->Kind != TJson::TKind::Object) return "the alert has gone";
  const std::string shown = Text(dialog->Find("message"));
  if (box.Id != "alert") return "the box is a " + box.Id + ", not an alert";
  const std::string expected = "titlescreen\n\n" + message;
  return shown == expected ? "" : "the alert says \"" + shown + "\", not \"" + expected + "\"";
}

void TBrowserSession::Key(const TWindow&, const std::string& key) {
  if (!Ask("key " + BrowserKey(key), kCommand))
    throw std::runtime_error("the key " + key + " did not reach the page: " + Failure_);
}

void TBrowserSession::DismissErrorBox(const TWindow&) {
  if (!Ask("accept", kCommand)) throw std::runtime_error("the alert stays: " + Failure_);
}

// Callers have to ask CanRequestClose first, which is false here.
void TBrowserSession::RequestClose(const TWindow&) {
  throw std::logic_error("a page has no close request");
}

std::optional<TPageState> TBrowserSession::State() {
  const auto json = AskJson("state");
  if (!json || json->Kind != TJson::TKind::Object) return std::nullopt;
  TPageState s;
  s.Title = Text(json->Find("title"));
  s.Ended = Text(json->Find("ended"));
  s.Status = Text(json->Find("status"));
  s.Focused = Text(json->Find("focused"));
  if (const TJson* dialogs = json->Find("dialogs"))
    for (const TJson& d : dialogs->Items) s.Dialogs.push_back(d.String);
  if (const TJson* missing = json->Find("missing"))
    for (const TJson& m : missing->Items) s.Missing.push_back(m.String);
  if (const TJson* violations = json->Find("violations"))
    for (const TJson& v : violations->Items) s.Violations.push_back(v.String);
  s.Presents = Whole(json->Find("presents"));
  // Not read through Whole, which narrows to int: a 640 x 480 canvas put in full passes the
  // largest 32-bit int after 6991 presents.
  s.PixelsPut = static_cast<long>(json->Find("pixelsPut") ? json->Find("pixelsPut")->Number : 0);
  const TJson* first = json->Find("firstFrameMs");
  s.FirstFrameMs = first && first->Kind == TJson::TKind::Number ? first->Number : -1;
  return s;
}

bool TBrowserSession::Hide() { return Ask("hide", kCommand).has_value(); }

bool TBrowserSession::Show() { return Ask("show", kCommand).has_value(); }

bool TBrowserSession::Viewport(int width, int height, double ratio) {
  // to_string writes the ratio with six decimals, so 1.5 goes out as "1.500000" and a third as
  // "0.333333".
  return Ask("viewport " + std::to_string(width) + " " + std::to_string(height) + " " +
                 std::to_string(ratio),
             kCommand)
      .has_value();
}

bool TBrowserSession::Touchscreen(bool on) {
  return Ask(std::string("touchscreen ") + (on ? "on" : "off"), kCommand).has_value();
}

// The label goes out as the rest of the command line, so it may hold spaces but no line break,
// which would end the command early. The same holds for Hold and Click.
bool TBrowserSession::Tap(const std::string& label) {
  return Ask("tap " + label, kCommand).has_value();
}

bool TBrowserSession::Hold(const std::string& label) {
  return Ask("hold " + label, kCommand).has_value();
}

bool TBrowserSession::Lift() { return Ask("lift", kCommand).has_value(); }

bool TBrowserSession::Click(const std::string& label) {
  return Ask("click " + label, kCommand).has_value();
}

// The first button of that name, or null. The pointer leads into Buttons, so it is good only while
// this layout lives and its list is unchanged.
const TPageButton* TPageLayout::Button(const std::string& label) const {
  for (const TPageButton& b : Buttons)
    if (b.Label == label) return &b;
  return nullptr;
}

std::optional<TPageLayout> TBrowserSession::Layout() {
  const auto json = AskJson("layout");
  if (!json || json->Kind != TJson::TKind::Object) return std::nullopt;
  TPageLayout l;
  l.ViewportWidth = Whole(json->Find("viewportWidth"));
  l.ViewportHeight = Whole(json->Find("viewportHeight"));
  l.Ratio = Number(json->Find("ratio"), 1);
  l.Scale = Whole(json->Find("scale"));
  l.Keys = Text(json->Find("keys"));
  l.Fullscreen = Flag(json->Find("fullscreen"));
  l.Current = Flag(json->Find("current"));
  // A layout from before a resize would give places that no longer hold, so it counts as a
  // failure; a caller can ask again until the page has caught up.
  if (!l.Current) {
    Failure_ = "the page is not laid out for its present size yet";
    return std::nullopt;
  }
  if (const TJson* canvas = json->Find("canvas")) {
    l.PictureWidth = Whole(canvas->Find("pictureWidth"));
    l.PictureHeight = Whole(canvas->Find("pictureHeight"));
    l.Canvas = Place(*canvas);
  }
  if (const TJson* buttons = json->Find("buttons")) {
    for (const TJson& b : buttons->Items) {
      l.Buttons.push_back(TPageButton{Text(b.Find("label")), Flag(b.Find("shown")),
                                      Flag(b.Find("disabled")), Place(b)});
    }
  }
  return l;
}

std::optional<TImage> TBrowserSession::Screen() {
  // The same file for each call, so a later picture replaces the earlier one on disk; the image
  // returned is read from it at once.
  const std::string path = Dir_ + "/screen.ppm";
  const auto size = Ask("screen " + path, kCommand);
  if (!size) return std::nullopt;
  return ParsePpm(ReadWholeFile(path));
}

// The expression has to fit on one line, since a line break would end the command. An empty result
// means a failed command or an answer that is not JSON.
std::optional<TJson> TBrowserSession::Evaluate(const std::string& expression) {
  return AskJson("evaluate " + expression);
}

bool TBrowserSession::StayAfterEnd() { return Ask("stay", kCommand).has_value(); }

}  // namespace e2e
