// The drawing framework: a double-buffered base window, the stage that
// composes and presents frames, the bitmap-font text routines and the
// bouncing menu box.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Forms.h"
#include "Graphics.h"
#include "StringList.h"
#include "Types.h"

// Base class of windows whose contents the program draws itself: double
// buffering is on from construction, before any create handler runs.
class TRK_form : public TForm {
 public:
  TRK_form(TApplication* Owner, const TFormDescription& description);
};

// The frame pipeline: a clean background and a working frame that others
// draw into between presents.
class TRK_platform {
 public:
  TRK_platform(std::int32_t Width, std::int32_t Height);
  virtual ~TRK_platform();
  TRK_platform(const TRK_platform&) = delete;
  TRK_platform& operator=(const TRK_platform&) = delete;

  // Frame and Background take copies of Picture; Width and Height stay.
  void SetBackground(const TBitmap* Picture);
  void ResetFrame();
  // Draws Frame on Canvas, stretched over its clip rectangle or at (X, Y),
  // then resets Frame to the background, even when the drawing fails.
  void Present(TCanvas* Canvas, std::int32_t X, std::int32_t Y, bool Stretch);

  std::unique_ptr<TBitmap> Frame;
  std::unique_ptr<TBitmap> Background;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

// Copies the Width x Height rectangle of Source at (SourceX, SourceY) to
// (TargetX, TargetY) of Target in two passes, AND then OR, which leaves
// exactly the source's colours, black included.
void BlitCell(TBitmap* Target, std::int32_t TargetX, std::int32_t TargetY, std::int32_t Width,
              std::int32_t Height, TBitmap* Source, std::int32_t SourceX, std::int32_t SourceY);

// The glyph-sheet cell of a character, or -1 for a character without one.
int GlyphCell(unsigned char Character);

// Writes Text into Target cell by cell from (X, Y), CellSize pixels a
// character whether it has a cell or not.
void DrawString(TBitmap* Target, TBitmap* Sheet, std::int32_t CellSize, const std::string& Text,
                std::int32_t X, std::int32_t Y);

// A boxed list of text lines with a tinted selection that composites itself
// onto the stage's working frame and bounces off the stage's edges.
class TRK_menu {
 public:
  TRK_menu(TRK_platform* Platform, bool Transparent, const TStringList* Items, std::int32_t Spacing,
           std::int32_t Left, std::int32_t Top, std::int32_t Width, std::int32_t Height);
  virtual ~TRK_menu();
  TRK_menu(const TRK_menu&) = delete;
  TRK_menu& operator=(const TRK_menu&) = delete;

  // Accepts 0 <= Index <= Count - 1 and Index <= 255; otherwise does nothing.
  void Render(std::int32_t Index);
  void SelectPrev();
  void SelectNext();
  void SetVelocity(std::int32_t DX, std::int32_t DY);
  void Move();
  // Blends every point of r (bounds included) toward HighlightColor:
  // channel := trunc(c * Weight + (1 - Weight) * t), with a 64-bit
  // significand.
  void TintRect(const TRect& r, double Weight);
  void DrawBorder();
  void Restore();
  void Layout();

  TRK_platform* Platform = nullptr;
  std::unique_ptr<TBitmap> Face;
  std::unique_ptr<TBitmap> Pristine;
  std::unique_ptr<TStringList> Items;
  std::int32_t Count = 0;
  std::vector<TRect> ItemRects;
  std::int32_t Current = 0;
  std::int32_t Spacing = 0;
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t DX = 0;
  std::int32_t DY = 0;
  TColor HighlightColor = 0;
  TColor BorderColor = 0;
  std::unique_ptr<TBitmap> Font;
  std::int32_t GlyphSize = 0;
  bool Ready = false;
  bool Moving = false;

 private:
  void Destroy();

  // The tint of every channel value for the last highlight colour and
  // weight, so that a render costs a table lookup per channel.
  bool TintValid_ = false;
  TColor TintColor_ = 0;
  double TintWeight_ = 0;
  std::uint8_t TintR_[256] = {};
  std::uint8_t TintG_[256] = {};
  std::uint8_t TintB_[256] = {};
};

// One tinted channel: trunc(c * Weight + (1 - Weight) * t) evaluated with a
// 64-bit significand, low 8 bits kept. Exact on every compiler and
// processor.
std::uint8_t TintChannel(std::uint8_t c, std::uint8_t t, double Weight);
