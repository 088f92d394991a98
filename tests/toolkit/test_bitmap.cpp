// Pictures: size, transparency settings, copies, and loading from files and
// from the embedded resources (the failures a user can see included).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BmpWriter.h"
#include "CountedBitmaps.h"
#include "Errors.h"
#include "Graphics.h"
#include "PackedDib.h"
#include "Resources.h"

namespace {

// Packs x into the low byte and y into the next over a constant 0x40, so Code(1, 2) is 0x00400201.
// Coordinates must stay within 0 to 255, or two pixels could share a value. The constant also
// keeps a coded pixel from equalling clBlack, clRed, clGreen or clWhite, which the tests use for
// new or written pixels.
TColor Code(std::int32_t x, std::int32_t y) {
  return static_cast<TColor>(x) | (static_cast<TColor>(y) << 8) | 0x00400000;
}

void MakeCoded(TBitmap& b, std::int32_t w, std::int32_t h) {
  b.SetSize(w, h);
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) b.WritableScanLine(y)[x] = Code(x, y);
  }
}

// Returned by value, so a snapshot keeps the old pixels while the picture changes. Rows run from
// the top: pixel (x, y) is at y * width + x.
std::vector<TColor> Snapshot(const TBitmap& b) { return b.Canvas()->Surface().Pixels(); }

// Everything a load must leave alone when it fails.
struct TState {
  std::int32_t Width, Height;
  std::vector<TColor> Pixels;
  bool Transparent;
  TColor TransparentColor;
  TTransparentMode Mode;
  friend bool operator==(const TState& a, const TState& b) {
    // The sides are compared as well as the pixels, because a 3 x 2 and a 2 x 3 picture can hold
    // the same six values in the same order.
    return a.Width == b.Width && a.Height == b.Height && a.Pixels == b.Pixels &&
           a.Transparent == b.Transparent && a.TransparentColor == b.TransparentColor &&
           a.Mode == b.Mode;
  }
};

// In automatic mode the colour recorded here is the one read from the bottom-left pixel, so
// writing that pixel changes two fields of the state.
TState StateOf(const TBitmap& b) {
  return TState{b.Width(),       b.Height(),           Snapshot(b),
                b.Transparent(), b.TransparentColor(), b.TransparentMode()};
}

// A 3 x 2 picture, transparent with a fixed colour: loading must change all of it.
void MakeLoadTarget(TBitmap& b) {
  MakeCoded(b, 3, 2);
  // Setting the colour also switches the mode to tmFixed, which is what lets a test see a load put
  // it back to tmAuto. The colour's high byte, 0xAB, differs from the 0x40 of each coded pixel.
  b.SetTransparent(true);
  b.SetTransparentColor(0x00ABCDEF);
}

// Also writes empty files, which the bitmap writer is not made for.
bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!bytes.empty()) {
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // Closed before the stream is tested, so that an error in flushing the last bytes also makes the
  // result false.
  file.close();
  return static_cast<bool>(file);
}

std::filesystem::path FixtureDir() {
  const std::filesystem::path dir = std::filesystem::path(TEST_OUTPUT_DIR) / "bitmap_fixtures";
  // Does nothing when the folder is already there, so tests can ask for it in whatever order they
  // run; a real failure throws.
  std::filesystem::create_directories(dir);
  return dir;
}

// Installs a resource table for one test and puts the previous one back.
class TResourceTableScope {
 public:
  // The table is built from the vector's pointer and count, not from a copy of the entries.
  // Declare the vector before the scope and leave its size alone: locals are destroyed in reverse
  // order, so the old table is back before the entries go.
  explicit TResourceTableScope(const std::vector<TResourceEntry>& entries)
      : Previous_(SetResourceTable(TResourceTable{entries.data(), entries.size()})) {}
  ~TResourceTableScope() { SetResourceTable(Previous_); }
  // A copy's destructor would put Previous_ back a second time, perhaps over a table installed
  // since.
  TResourceTableScope(const TResourceTableScope&) = delete;
  TResourceTableScope& operator=(const TResourceTableScope&) = delete;

 private:
  TResourceTable Previous_;
};

}  // namespace

TEST(Bitmap, NewPictureIsEmptyOpaqueAndAutomatic) {
  TBitmap b;
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 0);
  EXPECT_TRUE(b.Empty());
  EXPECT_FALSE(b.Transparent());
  EXPECT_EQ(b.TransparentMode(), tmAuto);
  EXPECT_EQ(b.TransparentColor(), clBlack);
}

TEST(Bitmap, SetSizeKeepsTheSharedPixelsAndBlackensNewOnes) {
  TBitmap b;
  MakeCoded(b, 4, 3);
  // Narrower and taller in one call: rows 0 to 2 keep their first two pixels although the row
  // length changes, and rows 3 and 4 are new.
  b.SetSize(2, 5);
  ASSERT_EQ(b.Width(), 2);
  ASSERT_EQ(b.Height(), 5);
  for (std::int32_t y = 0; y < 5; ++y) {
    for (std::int32_t x = 0; x < 2; ++x) {
      EXPECT_EQ(b.Canvas()->Pixel(x, y), y < 3 ? Code(x, y) : clBlack) << x << "," << y;
    }
  }
  // Column 2 held coded pixels before the picture was narrowed. Widened again, it must be black
  // and not show those old values.
  b.SetWidth(3);
  EXPECT_EQ(b.Canvas()->Pixel(1, 2), Code(1, 2));
  EXPECT_EQ(b.Canvas()->Pixel(2, 0), clBlack);
}

// Made smaller each way, a picture keeps its top-left pixels, whether its
// rows close up where they are (a little smaller, its pixels its own) or
// move to a new block (much smaller, or shared); a copy that shares them
// keeps all of its own.
TEST(Bitmap, SetSizeSmallerKeepsTheTopLeftAndLeavesACopyAlone) {
  // From 60 pixels down to 54, 50, 40, 6 and 1: one side only, both sides a little, then both by a
  // lot.
  for (const TPoint size : {Point(9, 6), Point(10, 5), Point(8, 5), Point(3, 2), Point(1, 1)}) {
    TBitmap b;
    MakeCoded(b, 10, 6);
    {
      // Pixels of two rows written while a copy shared the pixels (they go
      // into a band of rows apart), the copy gone since.
      TBitmap copy;
      copy.Assign(&b);
      b.Canvas()->SetPixel(1, 1, clWhite);
      b.Canvas()->SetPixel(0, 2, clWhite);
    }
    // Despite its name, this is the picture whose pixels are still shared when it is resized; b's
    // copy has already gone by then.
    TBitmap alone;
    MakeCoded(alone, 10, 6);
    TBitmap shared;
    shared.Assign(&alone);  // still sharing when resized
    b.SetSize(size.X, size.Y);
    alone.SetSize(size.X, size.Y);
    ASSERT_EQ(b.Width(), size.X);
    ASSERT_EQ(b.Height(), size.Y);
    for (std::int32_t y = 0; y < size.Y; ++y) {
      for (std::int32_t x = 0; x < size.X; ++x) {
        // Only sizes that contain them show the two white pixels: 3 x 2 keeps (1, 1) but loses (0,
        // 2), and 1 x 1 keeps neither.
        const bool written = (x == 1 && y == 1) || (x == 0 && y == 2);
        const TColor expected = written ? clWhite : Code(x, y);
        EXPECT_EQ(b.Canvas()->Pixel(x, y), expected)
            << size.X << "x" << size.Y << " " << x << "," << y;
        EXPECT_EQ(alone.Canvas()->Pixel(x, y), Code(x, y)) << x << "," << y;
      }
    }
    for (std::int32_t y = 0; y < 6; ++y) {
      for (std::int32_t x = 0; x < 10; ++x) {
        EXPECT_EQ(shared.Canvas()->Pixel(x, y), Code(x, y)) << x << "," << y;
      }
    }
  }
}

TEST(Bitmap, ZeroOrNegativeSideEmptiesThePicture) {
  // One bad side is enough to clear both: after asking for 5 x 0 the width reads 0, not 5.
  for (const TPoint size : {Point(5, 0), Point(0, 4), Point(-3, 2), Point(2, -1)}) {
    TBitmap b;
    MakeCoded(b, 3, 3);
    b.SetSize(size.X, size.Y);
    EXPECT_EQ(b.Width(), 0) << size.X << "x" << size.Y;
    EXPECT_EQ(b.Height(), 0) << size.X << "x" << size.Y;
    EXPECT_TRUE(b.Empty());
  }
}

TEST(Bitmap, AutomaticTransparentColourFollowsTheBottomLeftPixel) {
  TBitmap b;
  MakeCoded(b, 4, 3);
  EXPECT_EQ(b.TransparentColor(), Code(0, 2));
  b.Canvas()->SetPixel(0, 2, clRed);
  EXPECT_EQ(b.TransparentColor(), clRed);
  // Row 1 is now the bottom one, so the red pixel of row 2 is cut off and the colour becomes
  // Code(0, 1), 0x00400100.
  b.SetHeight(2);
  EXPECT_EQ(b.TransparentColor(), Code(0, 1));
}

TEST(Bitmap, SettingTheTransparentColourFixesIt) {
  TBitmap b;
  MakeCoded(b, 4, 3);
  b.SetTransparentColor(clGreen);
  EXPECT_EQ(b.TransparentMode(), tmFixed);
  EXPECT_EQ(b.TransparentColor(), clGreen);
  b.Canvas()->SetPixel(0, 2, clRed);
  EXPECT_EQ(b.TransparentColor(), clGreen);
  // Back in automatic mode the fixed green is dropped and the bottom-left pixel counts again, with
  // the red written while the mode was fixed.
  b.SetTransparentMode(tmAuto);
  EXPECT_EQ(b.TransparentColor(), clRed);
}

TEST(Bitmap, AssignCopiesByValue) {
  TBitmap source;
  MakeCoded(source, 5, 4);
  source.SetTransparent(true);
  source.SetTransparentColor(0x00010203);
  TBitmap copy;
  // Starts with another shape, so Assign has to replace the size as well as the pixels.
  MakeCoded(copy, 2, 7);
  copy.Assign(&source);
  EXPECT_EQ(StateOf(copy), StateOf(source));

  // Drawing into either leaves the other as it was.
  const TState sourceBefore = StateOf(source);
  copy.Canvas()->Brush.Color = clRed;
  // The right and bottom edges are exclusive, so this covers the whole 5 x 4 picture.
  copy.Canvas()->FillRect(Rect(0, 0, 5, 4));
  copy.SetTransparent(false);
  EXPECT_EQ(StateOf(source), sourceBefore);
  const TState copyBefore = StateOf(copy);
  source.Canvas()->SetPixel(1, 1, clGreen);
  source.SetSize(1, 1);
  EXPECT_EQ(StateOf(copy), copyBefore);
}

// Copies share their pixels until one is written: every writer, and
// copying back, leaves the others as they were.
TEST(Bitmap, CopiesOfOnePictureStayIndependentOfEachOther) {
  TBitmap source, first, second;
  MakeCoded(source, 6, 5);
  first.Assign(&source);
  second.Assign(&source);
  const std::vector<TColor> original = Snapshot(source);

  first.Canvas()->SetPixel(2, 2, clRed);
  EXPECT_EQ(Snapshot(source), original);
  EXPECT_EQ(Snapshot(second), original);
  second.WritableScanLine(4)[5] = clGreen;
  EXPECT_EQ(Snapshot(source), original);
  // Index 29 is the last pixel of the 6 x 5 picture, the one just written in second; first must
  // not see it.
  EXPECT_EQ(first.Canvas()->Pixel(5, 4), original[4 * 6 + 5]);
  // Moves first's block at (1, 1) to the source's corner: the source's (0, 0) becomes Code(1, 1),
  // and its (1, 1) takes the red that first has at (2, 2).
  BitBlt(source.Canvas()->Handle(), 0, 0, 2, 2, first.Canvas()->Handle(), 1, 1, SRCCOPY);
  EXPECT_EQ(Snapshot(second)[0], original[0]) << "a transfer into the source reached a copy";
  // Copied back from the source again: only first follows.
  first.Assign(&source);
  EXPECT_EQ(Snapshot(first), Snapshot(source));
  EXPECT_EQ(second.Canvas()->Pixel(5, 4), clGreen);
}

TEST(Bitmap, AssignKeepsAnAutomaticModeAutomatic) {
  TBitmap source;
  MakeCoded(source, 3, 2);
  TBitmap copy;
  // Puts the copy in tmFixed first, so the test fails if Assign leaves the target's own mode in
  // place.
  copy.SetTransparentColor(clRed);
  copy.Assign(&source);
  EXPECT_EQ(copy.TransparentMode(), tmAuto);
  EXPECT_EQ(copy.TransparentColor(), Code(0, 1));
}

TEST(Bitmap, AssignFromNothingEmptiesAndKeepsTransparency) {
  TBitmap b;
  MakeCoded(b, 3, 2);
  b.SetTransparent(true);
  b.SetTransparentColor(clGreen);
  b.Assign(nullptr);
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 0);
  EXPECT_TRUE(b.Transparent());
  EXPECT_EQ(b.TransparentMode(), tmFixed);
  // An empty picture in automatic mode reports black; the fixed mode is what keeps green here.
  EXPECT_EQ(b.TransparentColor(), clGreen);
}

TEST(Bitmap, AssignToItselfChangesNothing) {
  TBitmap b;
  MakeCoded(b, 3, 2);
  b.SetTransparent(true);
  const TState before = StateOf(b);
  // An Assign that emptied its target before reading the source would lose the pixels here.
  b.Assign(&b);
  EXPECT_EQ(StateOf(b), before);
}

TEST(Bitmap, LiveCountFollowsMakingAndFreeing) {
  // Counts are compared with this starting value, so bitmaps alive elsewhere in the process do not
  // matter.
  const long before = LiveBitmaps();
  {
    TBitmap a;
    EXPECT_EQ(LiveBitmaps(), before + 1);
    auto b = std::make_unique<TBitmap>();
    EXPECT_EQ(LiveBitmaps(), before + 2);
    b.reset();
    EXPECT_EQ(LiveBitmaps(), before + 1);
  }
  EXPECT_EQ(LiveBitmaps(), before);
}

TEST(BitmapFile, LoadReplacesPixelsAndMakesTheModeAutomatic) {
  const std::string path = (FixtureDir() / "two_by_two.bmp").string();
  const std::vector<TColor> pixels = {clRed, clGreen, 0x00FF0000, 0x00102030};
  ASSERT_TRUE(bmpwriter::WriteFile(path, bmpwriter::Encode24(2, 2, pixels)));
  TBitmap b;
  MakeLoadTarget(b);
  b.LoadFromFile(path);
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.Height(), 2);
  EXPECT_EQ(Snapshot(b), pixels);
  EXPECT_EQ(b.TransparentMode(), tmAuto);
  // The bottom-left pixel of a 2 x 2 picture is the third in the list, index 2.
  EXPECT_EQ(b.TransparentColor(), 0x00FF0000u);
}

TEST(BitmapFile, UnopenableFileNamesItExactlyAndLeavesThePicture) {
  const std::filesystem::path dir = FixtureDir();
  // The message must repeat the name as it was given: the ".." in the second one is not to be
  // resolved.
  const std::string names[] = {
      "bkg1_missing.bmp", (dir / "nowhere" / ".." / "absent.bmp").string(),
      "./no such dir/op00.bmp",
      dir.string(),  // a folder opens but cannot be read
  };
  for (const std::string& name : names) {
    TBitmap b;
    MakeLoadTarget(b);
    const TState before = StateOf(b);
    try {
      b.LoadFromFile(name);
      // Records a failure without leaving the test, so the state is still compared below. An
      // exception of another type is not caught here and fails the test.
      ADD_FAILURE() << "no error for " << name;
    } catch (const EFOpenError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot open file " + name);
    }
    EXPECT_EQ(StateOf(b), before) << name;
  }
}

TEST(BitmapFile, FileThatIsNotABitmapIsInvalidAndLeavesThePicture) {
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
  };
  // The last case passes a check of the two signature bytes but has no header behind them.
  const TCase cases[] = {
      {"empty.bmp", {}},
      {"text.bmp", {'h', 'e', 'l', 'l', 'o', '\n'}},
      {"only_magic.bmp", {'B', 'M'}},
  };
  for (const TCase& c : cases) {
    const std::string path = (FixtureDir() / c.Name).string();
    // Stops the test if the file cannot be written, since the load would then fail for another
    // reason than its contents.
    ASSERT_TRUE(WriteBytes(path, c.Bytes));
    TBitmap b;
    MakeLoadTarget(b);
    const TState before = StateOf(b);
    try {
      b.LoadFromFile(path);
      ADD_FAILURE() << "no error for " << c.Name;
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(std::string(e.what()), "Bitmap image is not valid");
    }
    EXPECT_EQ(StateOf(b), before) << c.Name;
  }
}

TEST(BitmapResource, LoadsAPackedDibByName) {
  // 3 x 2, 8 bits a pixel, three palette entries.
  const std::vector<std::uint8_t> dib =
      packeddib::Encode(3, 2, 8, {{0, 0, 0}, {255, 0, 0}, {0, 128, 0}}, {1, 0, 2, 2, 2, 1});
  // The entries point into dib, which therefore has to outlive the scope. The first one offers
  // only four bytes of it, too few for a header, so taking an entry without matching its name
  // would not give the picture.
  const std::vector<TResourceEntry> entries = {
      {"OTHER", dib.data(), 4},
      {"PIC", dib.data(), dib.size()},
  };
  TResourceTableScope scope(entries);
  TBitmap b;
  MakeLoadTarget(b);
  b.LoadFromResourceName("PIC");
  EXPECT_EQ(b.Width(), 3);
  EXPECT_EQ(b.Height(), 2);
  // Indices 1 0 2 make the top row red, black, green; 2 2 1 make the bottom row green, green, red.
  EXPECT_EQ(Snapshot(b), (std::vector<TColor>{clRed, clBlack, clGreen, clGreen, clGreen, clRed}));
  EXPECT_EQ(b.TransparentMode(), tmAuto);
}

TEST(BitmapResource, MissingOrUnreadableResourceLeavesThePicture) {
  const std::uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Both names exist, so the lookup succeeds and decoding is what fails: JUNK has eight bytes,
  // fewer than the smallest header, and FONT has a length of zero.
  const std::vector<TResourceEntry> entries = {{"JUNK", junk, sizeof junk}, {"FONT", junk, 0}};
  TResourceTableScope scope(entries);
  struct TCase {
    const char* Name;
    std::string Message;
  };
  const TCase cases[] = {
      {"NOPE", "Resource NOPE not found"},
      {"font", "Resource font not found"},  // names are compared exactly
      {"", "Resource  not found"},
      {"JUNK", "Bitmap image is not valid"},
      {"FONT", "Bitmap image is not valid"},
  };
  for (const TCase& c : cases) {
    TBitmap b;
    MakeLoadTarget(b);
    const TState before = StateOf(b);
    try {
      b.LoadFromResourceName(c.Name);
      ADD_FAILURE() << "no error for " << c.Name;
    } catch (const Exception& e) {
      // Caught by the common base class, because a missing name and an undecodable resource throw
      // different types; the message tells them apart.
      EXPECT_EQ(std::string(e.what()), c.Message);
    }
    EXPECT_EQ(StateOf(b), before) << c.Name;
  }
}

TEST(BitmapResource, MissingNameThrowsResourceNotFound) {
  const std::vector<TResourceEntry> none;
  TResourceTableScope scope(none);
  TBitmap b;
  EXPECT_THROW(b.LoadFromResourceName("MAINICON"), EResNotFound);
}

// The builds that keep assertions (the sanitizer build) check row access.
TEST(BitmapDeathTest, RowsOutsideThePictureAreAProgrammingError) {
#ifdef NDEBUG
  // A build set up to keep assertions must not pass by skipping, so finding them compiled out is a
  // failure there.
  if (TITLESCREEN_EXPECT_ASSERTIONS) FAIL() << "this build should keep its assertions";
  GTEST_SKIP() << "assertions are off in this build";
#else
  TBitmap b;
  b.SetSize(4, 3);
  // Calls through this reference choose the const overload of ScanLine, which needs its own check.
  const TBitmap& constant = b;
  // Valid rows are 0 to 2, so 3 and -1 are the nearest ones outside. Each statement runs in a
  // child process, which leaves b usable for the next.
  EXPECT_DEATH(b.ScanLine(3), "");
  EXPECT_DEATH(b.ScanLine(-1), "");
  EXPECT_DEATH(constant.ScanLine(3), "");
  EXPECT_DEATH(b.Canvas()->Surface().Row(3), "");
#endif
}
