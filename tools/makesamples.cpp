// makesamples OUTDIR [WIDTHxHEIGHT]
// Paints the two sample pictures the program reads at start-up: "bkg1.bmp",
// the title background (a dusk sky over hills and a castle), and "op00.bmp",
// the first scene of play (a road through meadows by day). Both are 320 x 200
// 24-bit bitmaps, the same on every run; given a size, both are painted at
// 320 x 200 and enlarged to it without smoothing (the program benchmark's
// larger windows). No pixel is pure black: the menu's black is see-through,
// and a black picture would blur that edge.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "BmpWriter.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

struct TColour {
  double R = 0, G = 0, B = 0;
};

TColour Mix(const TColour& a, const TColour& b, double t) {
  if (t < 0) t = 0;
  if (t > 1) t = 1;
  return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t};
}

std::uint8_t Channel(double v) {
  // At least 1, so that nothing comes out pure black.
  if (v < 1) v = 1;
  if (v > 255) v = 255;
  return static_cast<std::uint8_t>(v + 0.5);
}

class TPicture {
 public:
  TPicture() : Pixels(static_cast<std::size_t>(kWidth) * kHeight) {}

  void Set(int x, int y, const TColour& c) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
    Pixels[static_cast<std::size_t>(y) * kWidth + x] = c;
  }
  const TColour& Get(int x, int y) const {
    return Pixels[static_cast<std::size_t>(y) * kWidth + x];
  }
  void Blend(int x, int y, const TColour& c, double t) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
    Set(x, y, Mix(Get(x, y), c, t));
  }
  void Disc(double cx, double cy, double r, const TColour& c) {
    for (int y = static_cast<int>(cy - r - 1); y <= cy + r + 1; ++y) {
      for (int x = static_cast<int>(cx - r - 1); x <= cx + r + 1; ++x) {
        const double d = std::hypot(x - cx, y - cy);
        if (d <= r + 0.5) Blend(x, y, c, std::fmin(1.0, r + 0.5 - d));
      }
    }
  }
  void Box(int x0, int y0, int x1, int y1, const TColour& c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Set(x, y, c);
  }

  // The pixels as colour values, each target pixel taking the nearest
  // picture pixel when the size differs from the picture's.
  std::vector<std::uint32_t> Encode(int width, int height) const {
    std::vector<std::uint32_t> out;
    out.reserve(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const TColour& c = Get(static_cast<int>(static_cast<long long>(x) * kWidth / width),
                               static_cast<int>(static_cast<long long>(y) * kHeight / height));
        out.push_back(static_cast<std::uint32_t>(Channel(c.R)) |
                      (static_cast<std::uint32_t>(Channel(c.G)) << 8) |
                      (static_cast<std::uint32_t>(Channel(c.B)) << 16));
      }
    }
    return out;
  }

 private:
  std::vector<TColour> Pixels;
};

// A fixed linear congruential sequence: the pictures never change.
class TRandom {
 public:
  explicit TRandom(std::uint32_t seed) : State(seed) {}
  double Next() {
    State = State * 1664525u + 1013904223u;
    return (State >> 8) / 16777216.0;
  }

 private:
  std::uint32_t State;
};

// A ridge line: the height of a silhouette at column x.
double Ridge(double x, double base, double a1, double f1, double a2, double f2, double phase) {
  return base + a1 * std::sin(x * f1 + phase) + a2 * std::sin(x * f2 + phase * 1.7);
}

TPicture TitleBackground() {
  TPicture p;
  const TColour zenith{18, 14, 58}, middle{92, 44, 120}, horizon{244, 140, 84};
  const int horizonY = 138;
  for (int y = 0; y < kHeight; ++y) {
    const double t = static_cast<double>(y) / horizonY;
    const TColour sky =
        t < 0.6 ? Mix(zenith, middle, t / 0.6) : Mix(middle, horizon, (t - 0.6) / 0.4);
    for (int x = 0; x < kWidth; ++x) p.Set(x, y, sky);
  }
  TRandom random(20240611u);
  for (int i = 0; i < 140; ++i) {
    const int x = static_cast<int>(random.Next() * kWidth);
    const int y = static_cast<int>(random.Next() * random.Next() * 110);
    const double bright = 0.35 + 0.65 * random.Next() * (1 - y / 130.0);
    p.Blend(x, y, TColour{255, 250, 220}, bright);
    if (bright > 0.85) {
      p.Blend(x - 1, y, TColour{255, 250, 220}, 0.4);
      p.Blend(x + 1, y, TColour{255, 250, 220}, 0.4);
      p.Blend(x, y - 1, TColour{255, 250, 220}, 0.4);
      p.Blend(x, y + 1, TColour{255, 250, 220}, 0.4);
    }
  }
  // The moon with a soft halo.
  for (int y = 0; y < 90; ++y) {
    for (int x = 200; x < 320; ++x) {
      const double d = std::hypot(x - 258.0, y - 38.0);
      if (d > 14) p.Blend(x, y, TColour{255, 230, 200}, 0.25 * std::exp(-(d - 14) / 9.0));
    }
  }
  p.Disc(258, 38, 14, TColour{255, 244, 214});
  p.Disc(252, 34, 3, TColour{232, 220, 190});
  p.Disc(263, 44, 2.2, TColour{236, 224, 196});

  const TColour farHill{86, 54, 112}, nearHill{40, 70, 62}, ground{30, 52, 44};
  for (int x = 0; x < kWidth; ++x) {
    const double far = Ridge(x, 118, 10, 0.031, 5, 0.083, 0.4);
    for (int y = static_cast<int>(std::ceil(far)); y < kHeight; ++y) {
      p.Set(x, y, Mix(farHill, Mix(farHill, horizon, 0.35), (y - far) / 30.0));
    }
  }
  // A castle on the far ridge, with lit windows.
  const TColour stone{52, 36, 76}, window{255, 208, 110};
  p.Box(52, 88, 104, 165, stone);
  p.Box(46, 70, 60, 165, stone);
  p.Box(96, 70, 110, 165, stone);
  p.Box(70, 60, 86, 90, stone);
  for (int x = 44; x < 112; x += 4) {
    if (x < 62 || x >= 94) p.Box(x, 66, x + 2, 70, stone);
  }
  for (int x = 68; x < 88; x += 4) p.Box(x, 56, x + 2, 60, stone);
  for (int x = 52; x < 104; x += 4) p.Box(x, 84, x + 2, 88, stone);
  p.Box(75, 48, 77, 56, stone);
  p.Box(77, 48, 84, 52, TColour{200, 40, 50});
  p.Box(51, 80, 54, 85, window);
  p.Box(101, 80, 104, 85, window);
  p.Box(76, 68, 80, 74, window);
  p.Box(64, 100, 67, 105, window);
  p.Box(89, 100, 92, 105, window);
  p.Box(73, 110, 83, 165, TColour{34, 22, 48});
  // The near hills hide the castle's foot.
  for (int x = 0; x < kWidth; ++x) {
    const double near = Ridge(x, 146, 8, 0.022, 4, 0.061, 2.1);
    for (int y = static_cast<int>(std::ceil(near)); y < kHeight; ++y) {
      p.Set(x, y, Mix(nearHill, ground, (y - near) / (kHeight - near + 1)));
    }
  }
  // Fireflies over the near meadow.
  for (int i = 0; i < 26; ++i) {
    const int x = static_cast<int>(random.Next() * kWidth);
    const int y = 160 + static_cast<int>(random.Next() * 38);
    p.Disc(x, y, 0.8, TColour{210, 255, 140});
  }
  return p;
}

TPicture FirstScene() {
  TPicture p;
  const TColour top{70, 130, 220}, low{190, 225, 250};
  const int horizonY = 96;
  for (int y = 0; y < kHeight; ++y) {
    const TColour sky = Mix(top, low, static_cast<double>(y) / horizonY);
    for (int x = 0; x < kWidth; ++x) p.Set(x, y, sky);
  }
  // Sun with a halo.
  for (int y = 0; y < 90; ++y) {
    for (int x = 0; x < 120; ++x) {
      const double d = std::hypot(x - 54.0, y - 30.0);
      if (d > 13) p.Blend(x, y, TColour{255, 250, 210}, 0.45 * std::exp(-(d - 13) / 12.0));
    }
  }
  p.Disc(54, 30, 13, TColour{255, 236, 120});
  // Clouds: clusters of soft discs.
  TRandom random(7u);
  const double clouds[][2] = {{150, 28}, {232, 46}, {292, 20}, {96, 62}};
  for (const auto& c : clouds) {
    for (int i = 0; i < 7; ++i) {
      const double dx = (random.Next() - 0.5) * 36;
      const double dy = (random.Next() - 0.5) * 6;
      p.Disc(c[0] + dx, c[1] + dy + 2, 7 + random.Next() * 4, TColour{236, 242, 250});
    }
    for (int i = 0; i < 5; ++i) {
      const double dx = (random.Next() - 0.5) * 30;
      p.Disc(c[0] + dx, c[1] - 2 + (random.Next() - 0.5) * 4, 6 + random.Next() * 3,
             TColour{255, 255, 255});
    }
  }
  const TColour farHill{110, 160, 150}, midHill{80, 150, 80}, meadow{96, 176, 70},
      meadowNear{60, 130, 44};
  for (int x = 0; x < kWidth; ++x) {
    const double far = Ridge(x, 84, 7, 0.027, 4, 0.071, 1.0);
    const double mid = Ridge(x, 98, 5, 0.019, 3, 0.053, 3.2);
    for (int y = 0; y < kHeight; ++y) {
      if (y >= 104) {
        p.Set(x, y, Mix(meadow, meadowNear, (y - 104) / 96.0));
      } else if (y >= mid) {
        p.Set(x, y, Mix(midHill, meadow, (y - mid) / 12.0));
      } else if (y >= far) {
        p.Set(x, y, Mix(farHill, midHill, (y - far) / 30.0));
      }
    }
  }
  // Meadow texture: darker tufts, fixed.
  for (int i = 0; i < 900; ++i) {
    const int x = static_cast<int>(random.Next() * kWidth);
    const int y = 104 + static_cast<int>(random.Next() * random.Next() * 96);
    p.Blend(x, y, TColour{40, 100, 30}, 0.5);
  }
  // The road: from a vanishing point on the horizon to the bottom edge.
  const double vanishX = 176, vanishY = 102;
  const TColour asphalt{112, 108, 104}, verge{200, 182, 130}, line{250, 246, 220};
  for (int y = static_cast<int>(vanishY); y < kHeight; ++y) {
    const double depth = (y - vanishY) / (kHeight - vanishY);  // 0 far, 1 near
    const double centre = vanishX + (150 - vanishX) * depth;
    const double half = 2 + 120 * depth;
    const double edge = 1 + 8 * depth;
    for (int x = static_cast<int>(centre - half - edge); x <= centre + half + edge; ++x) {
      const double d = std::fabs(x - centre);
      if (d <= half) {
        p.Set(x, y, Mix(asphalt, TColour{150, 146, 140}, 1 - depth));
      } else if (d <= half + edge) {
        p.Set(x, y, verge);
      }
    }
    // Dashes shorten with distance: stripes in 1/depth.
    const double z = 1.0 / (depth + 0.02);
    if (std::fmod(z, 2.0) < 1.0) {
      const double w = 0.5 + 3 * depth;
      for (int x = static_cast<int>(centre - w); x <= centre + w; ++x) p.Set(x, y, line);
    }
  }
  // Trees along the meadow: trunks and round crowns, larger when nearer.
  const double trees[][2] = {{30, 150}, {78, 122}, {248, 128}, {296, 168}, {212, 110}, {118, 108}};
  for (const auto& t : trees) {
    const double s = (t[1] - 96) / 60.0;
    p.Box(static_cast<int>(t[0] - 1.5 * s), static_cast<int>(t[1] - 10 * s),
          static_cast<int>(t[0] + 1.5 * s + 1), static_cast<int>(t[1]), TColour{100, 64, 36});
    p.Disc(t[0], t[1] - 16 * s, 9 * s, TColour{34, 110, 40});
    p.Disc(t[0] - 2 * s, t[1] - 18 * s, 5 * s, TColour{70, 150, 60});
  }
  // A cottage on the left of the road.
  p.Box(40, 94, 72, 112, TColour{236, 220, 190});
  p.Box(64, 78, 68, 88, TColour{120, 80, 70});
  for (int row = 0; row < 14; ++row) {
    p.Box(55 - row * 3 / 2, 80 + row, 57 + row * 3 / 2, 81 + row, TColour{170, 60, 50});
  }
  p.Box(36, 93, 76, 95, TColour{140, 48, 40});
  p.Box(52, 100, 59, 112, TColour{110, 70, 40});
  p.Box(43, 98, 49, 104, TColour{120, 170, 220});
  p.Box(63, 98, 69, 104, TColour{120, 170, 220});
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  int width = kWidth, height = kHeight;
  char tail = 0;
  if (argc == 3 && (std::sscanf(argv[2], "%dx%d%c", &width, &height, &tail) != 2 || width < 1 ||
                    height < 1 || width > 16384 || height > 16384)) {
    argc = 0;
  }
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: makesamples OUTDIR [WIDTHxHEIGHT]\n");
    return 2;
  }
  const std::string dir = argv[1];
  // The names come from the build's list of pictures, in its order; a
  // picture added there needs its painting added here.
  const char* const names[] = {TITLESCREEN_PICTURES};
  const TPicture pictures[] = {TitleBackground(), FirstScene()};
  static_assert(std::size(names) == std::size(pictures),
                "one painting for each picture the build names");
  for (std::size_t i = 0; i < std::size(names); ++i) {
    const std::string path = dir + "/" + names[i];
    if (!bmpwriter::WriteFile(
            path, bmpwriter::Encode24(width, height, pictures[i].Encode(width, height)))) {
      std::fprintf(stderr, "makesamples: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
