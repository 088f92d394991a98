#include "Unit1.h"

#include <iterator>

TForm1* Form1 = nullptr;

const TFormDescription Form1Description = [] {
  TFormDescription d;
  d.Caption = "Form1";
  d.BorderStyle = bsSingle;
  d.BorderIcons = biSystemMenu | biMinimize;
  d.Position = poScreenCenter;
  d.ClientWidth = 243;
  d.ClientHeight = 179;
  d.Color = clBtnFace;
  d.OldCreateOrder = false;
  return d;
}();

namespace {
constexpr std::uint8_t kTitleState = 0;
constexpr std::uint8_t kPlayingState = 1;

// The title menu's items, top to bottom: an item's index is its place in
// both lists, which the key handler's cases name.
enum TitleItem : std::int32_t { kBeginGame, kSetGame, kExitGame };
constexpr const char* kTitleItems[] = {"begin game", "set game", "exit game"};
static_assert(std::size(kTitleItems) == kExitGame + 1, "a text for every item");

// The box is 100 pixels wide, wide enough for twelve characters; each line
// takes a gap of kMenuSpacing above it and a glyph's height (the sheet's 8),
// and below the last one the band's half gap and one more gap: 60 pixels
// for three lines.
constexpr std::int32_t kMenuWidth = 100;
constexpr std::int32_t kMenuSpacing = 8;
constexpr auto kMenuLines = static_cast<std::int32_t>(std::size(kTitleItems));
constexpr std::int32_t kMenuHeight =
    kMenuLines * (kMenuSpacing + 8) + kMenuSpacing / 2 + kMenuSpacing;
}  // namespace

TForm1::TForm1(TApplication* Owner) : TRK_form(Owner, Form1Description) {
  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
  OnDestroy = [this](TObject* Sender) { FormDestroy(Sender); };
  OnKeyDown = [this](TObject* Sender, WORD& Key, TShiftState Shift) {
    FormKeyDown(Sender, Key, Shift);
  };
}

void TForm1::FormCreate(TObject* /*Sender*/) {
  // The holder is stored before anything is loaded into it, so that the
  // destroy handler frees it whichever load fails.
  NextPicture = std::make_unique<TBitmap>();
  NextPicture->LoadFromFile("bkg1.bmp");
  Platform = std::make_unique<TRK_platform>(NextPicture->Width(), NextPicture->Height());
  Platform->SetBackground(NextPicture.get());
  NextPicture->LoadFromFile("op00.bmp");
  // The outer size, frame included, comes from the stage's copy of the
  // title picture, not from the holder, which now holds the playing one.
  Form1->SetWidth(Platform->Frame->Width());
  Form1->SetHeight(Platform->Frame->Height());

  {
    TStringList items;
    for (const char* text : kTitleItems) items.Add(text);
    Menu = std::make_unique<TRK_menu>(
        Platform.get(), true, &items, kMenuSpacing, (Platform->Width - kMenuWidth) / 2,
        (Platform->Height - kMenuHeight) / 2, kMenuWidth, kMenuHeight);
    Menu->SetVelocity(1, 1);
  }
  Menu->BorderColor = clGreen;
  Menu->Render(0);
  State = kTitleState;

  // Last, so that no frame runs unless everything above succeeded.
  Application->OnIdle = [this](TObject* Sender, bool& Done) { AppIdle(Sender, Done); };
}

void TForm1::FormDestroy(TObject* /*Sender*/) {
  Application->OnIdle = nullptr;
  Platform.reset();
  NextPicture.reset();
  Menu.reset();
}

void TForm1::AppIdle(TObject* /*Sender*/, bool& Done) {
  Done = false;
  if (State == kTitleState) {
    Menu->Render(Menu->Current);
    Platform->Present(Form1->Canvas(), 0, 0, true);
  } else if (State == kPlayingState) {
    Platform->Present(Form1->Canvas(), 0, 0, true);
  }
}

void TForm1::FormKeyDown(TObject* /*Sender*/, WORD& Key, TShiftState /*Shift*/) {
  // After a failed start-up the menu box or the stage may be missing; the
  // keys that would reach them do nothing then.
  if (State == kTitleState && Menu && Platform) {
    if (Key == VK_RETURN) {
      switch (Menu->Current) {
        case kBeginGame:
          State = kPlayingState;
          Platform->SetBackground(NextPicture.get());
          break;
        case kSetGame:
          break;
        case kExitGame:
          Close();
          break;
        default:
          break;
      }
    } else if (Key == VK_UP) {
      Menu->SelectPrev();
    } else if (Key == VK_DOWN) {
      Menu->SelectNext();
    }
  }
  if (Key == VK_ESCAPE) Close();
}
