// Keys as players type them: under each keyboard layout, with the input
// method a desktop runs (IBus or fcitx5, in the session's own D-Bus, with
// XMODIFIERS, SDL_IM_MODULE and GTK_IM_MODULE set as a desktop sets them),
// a dead key, Compose or a stray letter before every menu key changes
// nothing: Down moves the band at once, Enter on "exit game" (or Escape)
// ends the program. Under X11 the keys come from XTest (xdotool) on the
// layout that setxkbmap set; under sway from a virtual keyboard of the
// layout.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "Required.h"
#include "SessionFixture.h"
#include "WaylandSession.h"
#include "X11Session.h"

namespace e2e {
namespace {

enum class TMethod { None, IBus, Fcitx5 };

struct TTyping {
  const char* Name;
  const char* Layout;  // an XKB layout, with its variant after a space
  TMethod Method;
  // The engine that starts active: IBus's engine name, or for fcitx5 its
  // first input method (keyboard-us) or a CJK one that shows candidates.
  const char* Engine;
  const char* Before;  // typed before every menu key
  const char* DownKey;
  const char* EndKey;  // an Enter on "exit game", or Escape
};

void PrintTo(const TTyping& t, std::ostream* os) { *os << t.Name; }

// What an input method needs beyond a session's own tools, with the Debian
// package of each; empty when all are there.
std::string MissingFor(TMethod method, bool x11) {
  struct TTool {
    const char* Program;
    const char* Package;
    TMethod Method;
  };
  static const TTool kTools[] = {
      {"dbus-daemon", "dbus-daemon", TMethod::IBus},
      {"ibus-daemon", "ibus", TMethod::IBus},
      {"ibus", "ibus", TMethod::IBus},
      {"dbus-daemon", "dbus-daemon", TMethod::Fcitx5},
      {"fcitx5", "fcitx5", TMethod::Fcitx5},
      {"fcitx5-remote", "fcitx5", TMethod::Fcitx5},
  };
  std::string missing;
  const auto add = [&](const std::string& what) {
    missing += (missing.empty() ? "" : ", ") + what;
  };
  if (x11 && !OnPath("setxkbmap")) add("setxkbmap (Debian package x11-xkb-utils)");
  for (const auto& tool : kTools) {
    if (tool.Method == method && !OnPath(tool.Program)) {
      add(std::string(tool.Program) + " (Debian package " + tool.Package + ")");
    }
  }
  if (method == TMethod::Fcitx5 &&
      access("/usr/share/fcitx5/inputmethod/chewing.conf", R_OK) != 0) {
    add("fcitx5's Chewing engine (Debian package fcitx5-chewing)");
  }
  return missing;
}

// A session bus of the test's own and the input method on it, in the
// session's display; its settings in the test's folder.
class TInputMethod {
 public:
  // Its logs go to logs, which a failed test shows.
  TInputMethod(TMethod method, const std::string& engine, const std::string& dir,
               const std::string& logs, const std::vector<std::string>& display)
      : Dir_(dir), Logs_(logs) {
    if (method == TMethod::None) return;
    // A session bus that starts no services of its own: a query before the
    // input method has taken its name would start a second one.
    const std::string bus = "unix:path=" + dir + "/bus";
    std::ofstream(dir + "/bus.conf")
        << "<busconfig><type>session</type><listen>" << bus
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow "
           "send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow "
           "own=\"*\"/></policy></busconfig>\n";
    Bus_ = std::make_unique<TProcess>(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + dir + "/bus.conf", "--nofork",
                                 "--nopidfile"},
        MakeEnvironment({}, {}), dir, logs + "/dbus.log");
    std::vector<std::string> set = display;
    set.insert(set.end(),
               {"DBUS_SESSION_BUS_ADDRESS=" + bus, "HOME=" + dir,
                "XDG_CONFIG_HOME=" + dir + "/config", "XDG_DATA_HOME=" + dir + "/data",
                "XDG_CACHE_HOME=" + dir + "/cache", "GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1"});
    const char* name = method == TMethod::IBus ? "ibus" : "fcitx";
    Program_ = set;
    Program_.insert(Program_.end(),
                    {std::string("XMODIFIERS=@im=") + name, std::string("SDL_IM_MODULE=") + name,
                     std::string("GTK_IM_MODULE=") + name, std::string("QT_IM_MODULE=") + name});
    Env_ = MakeEnvironment(Program_, {});
    if (!WaitFor(kPatience, [&] { return access((dir + "/bus").c_str(), F_OK) == 0; }))
      throw std::runtime_error("the session bus did not come up: " +
                               ReadWholeFile(logs + "/dbus.log"));
    if (method == TMethod::IBus)
      StartIBus(engine);
    else
      StartFcitx5(engine);
    // On an X display the input method also serves XIM, which XMODIFIERS
    // names; a program started before its server is named on the root
    // window waits for it.
    const bool x11 = std::any_of(display.begin(), display.end(),
                                 [](const std::string& v) { return v.rfind("DISPLAY=", 0) == 0; });
    const std::string server = std::string("@server=") + name;
    std::string servers;
    if (x11 && !WaitFor(kPatience, [&] {
          servers = Run({"xprop", "-root", "XIM_SERVERS"}, Env_, kToolTimeout).Out;
          return servers.find(server) != std::string::npos;
        })) {
      throw std::runtime_error("no " + server + " among the XIM servers: " + servers);
    }
  }
  ~TInputMethod() {
    Daemon_.reset();
    Bus_.reset();
  }

  // What the program's environment adds: the bus and the input method.
  const std::vector<std::string>& ProgramEnvironment() const { return Program_; }

 private:
  void StartIBus(const std::string& engine) {
    // --xim: ibus-x11, which XMODIFIERS names; no panel, emoji picker or
    // settings program: the engines' own work is what matters.
    Daemon_ = std::make_unique<TProcess>(
        std::vector<std::string>{"ibus-daemon", "--xim", "--panel=disable",
                                 "--emoji-extension=disable", "--config=disable", "--cache=none"},
        Env_, Dir_, Logs_ + "/ibus.log");
    std::string seen;
    const bool up = WaitFor(kPatience, [&] {
      if (!Daemon_->Running()) return true;
      // Without an X display the layout that an XKB engine sets fails,
      // and the engine is set all the same.
      Run({"ibus", "engine", engine}, Env_, kToolTimeout);
      seen = Run({"ibus", "engine"}, Env_, kToolTimeout).Out;
      return seen == engine + "\n";
    });
    if (!up || !Daemon_->Running())
      throw std::runtime_error("IBus did not come up with " + engine + " (" + seen +
                               "): " + ReadWholeFile(Logs_ + "/ibus.log"));
  }

  void StartFcitx5(const std::string& engine) {
    // One group of keyboard-us and the engine asked for, which every new
    // input context starts with.
    const std::string config = Dir_ + "/config/fcitx5";
    std::filesystem::create_directories(config);
    std::ofstream(config + "/profile")
        << "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=" << engine
        << "\n\n[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
           "[Groups/0/Items/1]\nName="
        << engine << "\nLayout=\n\n[GroupOrder]\n0=Default\n";
    std::ofstream(config + "/config")
        << "[Behavior]\nActiveByDefault=" << (engine == "keyboard-us" ? "False" : "True")
        << "\nShareInputState=No\n";
    Daemon_ = std::make_unique<TProcess>(
        std::vector<std::string>{"fcitx5", "--keep", "--disable",
                                 "ibusfrontend,fcitx4frontend,kimpanel,notificationitem,"
                                 "notifications,clipboard,emoji,quickphrase,unicode,spell"},
        Env_, Dir_, Logs_ + "/fcitx5.log");
    const bool up = WaitFor(kPatience, [&] {
      if (!Daemon_->Running()) return true;
      return Run({"fcitx5-remote"}, Env_, kToolTimeout).Succeeded();
    });
    if (!up || !Daemon_->Running())
      throw std::runtime_error("fcitx5 did not come up: " + ReadWholeFile(Logs_ + "/fcitx5.log"));
  }

  std::string Dir_;
  std::string Logs_;
  std::vector<std::string> Program_;
  std::vector<std::string> Env_;
  std::unique_ptr<TProcess> Bus_;
  std::unique_ptr<TProcess> Daemon_;
};

// Compose on the right Alt key, as a player who uses it sets it.
constexpr const char* kComposeOption = "compose:ralt";

// Under sway: one virtual keyboard of the case's layout for the whole test
// (../e2e-wayland/virtual-keyboard.cpp), which types what is written to its
// FIFO. wtype would bring a keymap and a keyboard of its own with every key.
class TLayoutKeyboard {
 public:
  TLayoutKeyboard(const std::string& dir, const std::string& logs, const std::string& layout,
                  const std::string& variant, const std::vector<std::string>& display)
      : Fifo_(dir + "/keys"), Log_(logs + "/keyboard.log") {
#ifdef TITLESCREEN_VIRTUAL_KEYBOARD
    if (mkfifo(Fifo_.c_str(), 0600) != 0) throw std::runtime_error("cannot make " + Fifo_);
    Keyboard_ =
        std::make_unique<TProcess>(std::vector<std::string>{TITLESCREEN_VIRTUAL_KEYBOARD, Fifo_,
                                                            layout, variant, kComposeOption},
                                   MakeEnvironment(display, {}), dir, Log_);
    const bool ready = WaitFor(kPatience, [&] {
      return !Keyboard_->Running() || ReadWholeFile(Log_).find("ready\n") != std::string::npos;
    });
    if (!ready || !Keyboard_->Running())
      throw std::runtime_error("the virtual keyboard did not come: " + ReadWholeFile(Log_));
    Keys_.open(Fifo_);
#else
    (void)layout, (void)variant, (void)display;
#endif
  }

  static bool Built() {
#ifdef TITLESCREEN_VIRTUAL_KEYBOARD
    return true;
#else
    return false;
#endif
  }

  void Key(const std::string& key) {
    if (!Keyboard_->Running())
      throw std::runtime_error("the virtual keyboard has gone: " + ReadWholeFile(Log_));
    Keys_ << key << "\n" << std::flush;
  }

 private:
  std::string Fifo_;
  std::string Log_;
  std::unique_ptr<TProcess> Keyboard_;
  std::ofstream Keys_;
};

using Typing = EverySessionWith<TTyping>;

TEST_P(Typing, MenuKeysActAfterDeadKeysComposeAndStrayLetters) {
  const bool x11 = Kind() == TSessionKind::X11 || Kind() == TSessionKind::Openbox;
  std::string missing = MissingFor(Case().Method, x11);
  if (!x11 && !TLayoutKeyboard::Built()) {
    missing += std::string(missing.empty() ? "" : ", ") +
               "the tests' virtual keyboard, built where libxkbcommon-dev and wayland-scanner "
               "(Debian packages libxkbcommon-dev, libwayland-bin) are found";
  }
  if (!missing.empty()) {
    const char* requirement = RequirementOf(Kind());
    if (Required(requirement)) {
      FAIL() << "the case needs " << missing << " (TITLESCREEN_REQUIRE_" << requirement
             << " is set)";
    }
    GTEST_SKIP() << "the case needs " << missing << " (TITLESCREEN_REQUIRE_" << requirement
                 << "=1 makes this a failure)";
  }
  const std::string dir = PathOf("im");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const std::string layout = Case().Layout;
  const auto space = layout.find(' ');
  const std::string variant = space == std::string::npos ? "" : layout.substr(space + 1);

  std::vector<std::string> display;
  std::unique_ptr<TLayoutKeyboard> keyboard;
  if (auto* x = dynamic_cast<TX11Session*>(Session.get())) {
    display = x->X().Environment();
    x->X().Client({"setxkbmap", "-layout", layout.substr(0, space), "-variant", variant, "-option",
                   "", "-option", kComposeOption});
  } else if (auto* w = dynamic_cast<TWaylandSession*>(Session.get())) {
    display = w->Sway().ProgramEnvironment();
    keyboard = std::make_unique<TLayoutKeyboard>(dir, PathOf("."), layout.substr(0, space), variant,
                                                 display);
  }
  TInputMethod method(Case().Method, Case().Engine, dir, PathOf("."), display);
  const auto key = [&](const std::string& name) {
    if (keyboard) {
      keyboard->Key(name);
    } else {
      Key(name);
    }
  };

  const TImage background = CodedPicture(320, 200, 1);
  WritePicture("bkg1.bmp", background);
  WritePicture("op00.bmp", CodedPicture(320, 200, 2));
  StartProgram(method.ProgramEnvironment());
  ASSERT_TRUE(WaitForMainWindow());
  ASSERT_EQ(WaitForTitle(background, 0), "");
  for (int selected : {1, 2}) {
    SCOPED_TRACE(std::string(Case().Before) + ", " + Case().DownKey + " to line " +
                 std::to_string(selected));
    key(Case().Before);
    key(Case().DownKey);
    ASSERT_EQ(WaitForTitle(background, selected), "");
  }
  key(Case().Before);
  key(Case().EndKey);
  ExpectCleanExit();
}

// Each key before a menu key is on the layout's first level: a dead key
// where the layout has one, else Compose. The keypad as Windows maps it
// with NumLock off: its 2 is Down.
const TTyping kTypings[] = {
    {"NoMethodUsCompose", "us", TMethod::None, "", "Multi_key", "Down", "Return"},
    {"NoMethodUsIntlDeadKey", "us intl", TMethod::None, "", "dead_acute", "KP_Down", "KP_Enter"},
    {"NoMethodDeDeadKey", "de", TMethod::None, "", "dead_circumflex", "KP_Down", "Return"},
    {"NoMethodFrDeadKey", "fr", TMethod::None, "", "dead_circumflex", "Down", "KP_Enter"},
    {"NoMethodDvorakCompose", "us dvorak", TMethod::None, "", "Multi_key", "Down", "Return"},
    {"NoMethodRuCompose", "ru", TMethod::None, "", "Multi_key", "KP_Down", "Return"},
    {"IBusUsCompose", "us", TMethod::IBus, "xkb:us::eng", "Multi_key", "Down", "Return"},
    {"IBusUsIntlDeadKey", "us intl", TMethod::IBus, "xkb:us::eng", "dead_acute", "Down",
     "KP_Enter"},
    {"IBusDeDeadKey", "de", TMethod::IBus, "xkb:us::eng", "dead_circumflex", "KP_Down", "Return"},
    {"IBusFrDeadKey", "fr", TMethod::IBus, "xkb:us::eng", "dead_circumflex", "Down", "Return"},
    {"IBusDvorakCompose", "us dvorak", TMethod::IBus, "xkb:us::eng", "Multi_key", "Down", "Return"},
    {"Fcitx5UsCompose", "us", TMethod::Fcitx5, "keyboard-us", "Multi_key", "Down", "Return"},
    {"Fcitx5DeDeadKey", "de", TMethod::Fcitx5, "keyboard-us", "dead_circumflex", "Down",
     "KP_Enter"},
    {"Fcitx5RuCompose", "ru", TMethod::Fcitx5, "keyboard-us", "Multi_key", "KP_Down", "Return"},
    {"Fcitx5ChewingStrayLetter", "us", TMethod::Fcitx5, "chewing", "a", "Down", "Return"},
    {"IBusDeDeadKeyEscape", "de", TMethod::IBus, "xkb:us::eng", "dead_circumflex", "Down",
     "Escape"},
    {"Fcitx5ChewingStrayLetterEscape", "us", TMethod::Fcitx5, "chewing", "a", "KP_Down", "Escape"},
};

INSTANTIATE_TEST_SUITE_P(E2e, Typing,
                         ::testing::Combine(::testing::Values(TSessionKind::X11,
                                                              TSessionKind::Openbox,
                                                              TSessionKind::Sway),
                                            ::testing::ValuesIn(kTypings)),
                         TSessionName());

}  // namespace
}  // namespace e2e
