// The main window: start-up, the frame loop, the two screen states and the
// keys.
#pragma once

#include <cstdint>
#include <memory>

#include "U_base.h"

class TForm1 : public TRK_form {
 public:
  explicit TForm1(TApplication* Owner);

  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void AppIdle(TObject* Sender, bool& Done);

  std::unique_ptr<TRK_platform> Platform;
  std::unique_ptr<TRK_menu> Menu;
  std::uint8_t State = 0;  // 0 title, 1 playing
  std::unique_ptr<TBitmap> NextPicture;
};

// The window description of TForm1.
extern const TFormDescription Form1Description;

extern TForm1* Form1;
