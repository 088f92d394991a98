#include "WineSession.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace fs = std::filesystem;

namespace {

// Booting a copied prefix's services, on a machine busy with other tests.
constexpr milliseconds kWineStart{60000};

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Pixels of a coded picture (Pictures.h): blue 16..79, which neither the
// menu box nor Wine's frame uses (the caption's small icon has a few).
bool IsCodedPixel(std::uint32_t c) { return BlueOf(c) >= 16 && BlueOf(c) <= 79; }

// The rows and columns that mostly show the coded picture (the menu box
// covers less than half of any, the caption's icon far less); Wine's frame
// has the same width on the left, right and bottom.
std::optional<TRect> CodedClient(const TImage& window) {
  std::vector<int> rows(window.Height), columns(window.Width);
  for (int y = 0; y < window.Height; ++y)
    for (int x = 0; x < window.Width; ++x)
      if (IsCodedPixel(window.At(x, y))) {
        ++rows[y];
        ++columns[x];
      }
  auto span = [](const std::vector<int>& counts, int least) -> std::optional<std::pair<int, int>> {
    const auto first = std::find_if(counts.begin(), counts.end(), [&](int n) { return n > least; });
    if (first == counts.end()) return std::nullopt;
    const auto last =
        std::find_if(counts.rbegin(), counts.rend(), [&](int n) { return n > least; });
    return std::pair<int, int>(static_cast<int>(first - counts.begin()),
                               static_cast<int>(counts.rend() - last) - 1);
  };
  const auto ys = span(rows, window.Width / 2), xs = span(columns, window.Height / 2);
  if (!ys || !xs) return std::nullopt;
  const int right = window.Width - 1 - xs->second, bottom = window.Height - 1 - ys->second;
  if (xs->first != right || xs->first != bottom || ys->first <= xs->first) return std::nullopt;
  return TRect{xs->first, ys->first, xs->second - xs->first + 1, ys->second - ys->first + 1};
}

// A client area of known size inside an outer frame of this size.
std::optional<TRect> SizedClient(int outerWidth, int outerHeight, int width, int height) {
  const int side = (outerWidth - width) / 2;
  const int top = outerHeight - height - side;
  if (side <= 0 || outerWidth - width != 2 * side || top <= side) return std::nullopt;
  return TRect{side, top, width, height};
}

}  // namespace

std::string MissingForWine() {
  std::string missing;
  auto add = [&](const std::string& what) { missing += (missing.empty() ? "" : ", ") + what; };
  const std::string exe = Env("TITLESCREEN_WINDOWS_EXE"), prefix = Env("TITLESCREEN_WINE_PREFIX");
  if (exe.empty() || !fs::is_regular_file(exe)) add("TITLESCREEN_WINDOWS_EXE");
  if (prefix.empty() || !fs::is_regular_file(fs::path(prefix) / "system.reg"))
    add("TITLESCREEN_WINE_PREFIX (scripts/test-windows.sh sets both)");
  if (!OnPath("wine") || !OnPath("wineserver")) add("wine (Debian packages wine wine64)");
  if (const std::string x = MissingTools(true); !x.empty()) add(x);
  return missing;
}

std::unique_ptr<TSession> MakeWineSession(const std::string& workDir) {
  return std::make_unique<TWineSession>(workDir);
}

TWineSession::TWineSession(const std::string& workDir)
    : TX11Session(workDir, true),
      Exe_(Env("TITLESCREEN_WINDOWS_EXE")),
      Prefix_(workDir + "/wineprefix") {
  CopyPrefix(Env("TITLESCREEN_WINE_PREFIX"));
  // Their output goes to a file: the server and the services outlive the
  // call and would hold a pipe.
  const auto warm = Run({"sh", "-c", "exec \"$0\" \"$1\" warm >>\"$2\" 2>&1 </dev/null",
                         TITLESCREEN_WINE_SH, Prefix_, workDir + "/wine-start.log"},
                        X().Environment(), kWineStart);
  if (!warm.Succeeded()) throw std::runtime_error("Wine did not start in the prefix " + Prefix_);
}

TWineSession::~TWineSession() {
  StopProgram();
  // The prefix's own wineserver, which left the program's process group.
  Run(WineCommand({"stop"}), MakeEnvironment({}, {}), kPatience);
}

std::vector<std::string> TWineSession::WineCommand(const std::vector<std::string>& command) const {
  std::vector<std::string> argv{TITLESCREEN_WINE_SH, Prefix_};
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

void TWineSession::CopyPrefix(const std::string& from) {
  // Hard links for the prefix's files, which Wine only reads; real copies
  // of the registry, which its server rewrites.
  if (!Run({"cp", "-al", from, Prefix_}, MakeEnvironment({}, {}), kPatience).Succeeded()) {
    fs::remove_all(Prefix_);
    if (!Run({"cp", "-a", from, Prefix_}, MakeEnvironment({}, {}), kPatience * 3).Succeeded())
      throw std::runtime_error("cannot copy the Wine prefix " + from);
    return;
  }
  for (const auto& entry : fs::directory_iterator(from)) {
    if (entry.path().extension() != ".reg") continue;
    const fs::path target = fs::path(Prefix_) / entry.path().filename();
    fs::remove(target);
    fs::copy_file(entry.path(), target);
  }
}

void TWineSession::Start(const std::string& dir, const std::vector<std::string>& extra) {
  // The window trace tells the error box's texts (CheckErrorBoxText).
  Dir_ = dir;
  Launch(WineCommand({"run", "wine", Exe_}),
         Overlay(X().Environment(), Overlay({"WINEDEBUG=+win"}, extra)), dir);
}

std::optional<TRect> TWineSession::LocateClient(const TImage& shot,
                                                const std::optional<TRect>& knownSize) {
  std::optional<TRect> client =
      knownSize ? SizedClient(shot.Width, shot.Height, knownSize->Width, knownSize->Height)
                : CodedClient(shot);
  if (!client && Insets_ && !knownSize) {
    const auto [side, top] = *Insets_;
    client = TRect{side, top, shot.Width - 2 * side, shot.Height - top - side};
  }
  if (!client || client->Width <= 0 || client->Height <= 0 ||
      client->Left + client->Width > shot.Width || client->Top + client->Height > shot.Height) {
    return std::nullopt;
  }
  Insets_ = std::pair<int, int>(client->Left, client->Top);
  return client;
}

std::string TWineSession::CheckPlacement(const TWindow& window, int width, int height,
                                         TSizeOf sizeOf) {
  const TRect& outer = window.Shown;
  const std::string where = "outer frame " + Describe(outer);
  if (sizeOf == TSizeOf::Outer && (outer.Width != width || outer.Height != height))
    return where + ", expected " + std::to_string(width) + " x " + std::to_string(height);
  if (sizeOf == TSizeOf::Client && !SizedClient(outer.Width, outer.Height, width, height))
    return where + ": no frame of Wine's around a " + std::to_string(width) + " x " +
           std::to_string(height) + " client";
  if (outer.Left != (kScreenWidth - outer.Width) / 2 ||
      outer.Top != (kScreenHeight - outer.Height) / 2)
    return where + ", not centred on the screen";
  return "";
}

std::uint32_t TWineSession::ButtonFace() const {
  // The prefix's own: "ButtonFace"="245 245 245" among its colours.
  std::istringstream lines(ReadWholeFile(Prefix_ + "/user.reg"));
  bool colours = false;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] == '[') colours = line.rfind("[Control Panel\\\\Colors]", 0) == 0;
    unsigned r = 0, g = 0, b = 0;
    if (colours && std::sscanf(line.c_str(), "\"ButtonFace\"=\"%u %u %u\"", &r, &g, &b) == 3)
      return Rgb(r, g, b);
  }
  throw std::runtime_error("the Wine prefix names no button face colour");
}

std::string TWineSession::CheckErrorBoxText(const TWindow& box, const std::string& message) {
  const std::string log = ReadWholeFile(Dir_ + "/titlescreen.log");
  if (log.find("L\"" + message + "\" L\"Static\"") == std::string::npos)
    return "no text \"" + message + "\" in the box";
  if (log.find("L\"OK\" L\"Button\"") == std::string::npos) return "no OK button in the box";
  // An icon control (SS_ICON), and the icon is the red error one. With the
  // program's manifest the class is named as the common controls' version
  // of it: L"Static"->L"6.0.2600.2982!Static".
  bool icon = false;
  std::istringstream lines(log);
  for (std::string line; !icon && std::getline(lines, line);) {
    icon = line.find("(null) L\"Static\"") != std::string::npos &&
           line.find(" style=50000003 ") != std::string::npos;
  }
  if (!icon) return "no icon in the box";
  const auto shot = Screenshot(box);
  if (!shot) return "the box is not wholly on the screen";
  int red = 0;
  for (const std::uint32_t c : shot->Pixels)
    if (RedOf(c) >= 180 && GreenOf(c) <= 80 && BlueOf(c) <= 80) ++red;
  if (red < 40) return "no red error icon in the box";
  return "";
}

}  // namespace e2e
