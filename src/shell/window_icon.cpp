// The window and tray icon, drawn once into raw pixels (4x4 supersampled for smooth edges).
#include <algorithm>
#include <cmath>

#include "shell/app_context.h"

namespace tolvaris::shell {

namespace {

// Inside a rounded square of side 1 (coordinates 0..1) with corner radius r.
bool in_rounded_square(double x, double y, double r) {
  double dx = std::max({r - x, 0.0, x - (1 - r)});
  double dy = std::max({r - y, 0.0, y - (1 - r)});
  return dx * dx + dy * dy <= r * r;
}

// Inside a four-pointed sparkle (an astroid) centred at (cx, cy) with reach r.
bool in_sparkle(double x, double y, double cx, double cy, double r) {
  double dx = std::abs(x - cx) / r, dy = std::abs(y - cy) / r;
  return std::sqrt(dx) + std::sqrt(dy) <= 1.0;
}

}  // namespace

std::vector<std::uint8_t> window_icon_rgba(int size) {
  std::vector<std::uint8_t> px(static_cast<size_t>(size) * size * 4, 0);
  const int ss = 4;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double cover = 0, white = 0;
      for (int sy = 0; sy < ss; ++sy) {
        for (int sx = 0; sx < ss; ++sx) {
          double u = (x + (sx + 0.5) / ss) / size, v = (y + (sy + 0.5) / ss) / size;
          if (!in_rounded_square(u, v, 0.22)) continue;
          cover += 1;
          if (in_sparkle(u, v, 0.47, 0.47, 0.34) || in_sparkle(u, v, 0.76, 0.76, 0.12)) white += 1;
        }
      }
      const double n = ss * ss;
      if (cover == 0) continue;
      // Diagonal gradient: bright blue (top left) to violet (bottom right).
      double t = (x + y) / (2.0 * (size - 1));
      double r = 56 + t * (139 - 56), g = 140 + t * (72 - 140), b = 255 + t * (236 - 255);
      double w = white / cover;
      r = r + (255 - r) * w;
      g = g + (255 - g) * w;
      b = b + (255 - b) * w;
      std::uint8_t* p = &px[(static_cast<size_t>(y) * size + x) * 4];
      p[0] = static_cast<std::uint8_t>(std::lround(r));
      p[1] = static_cast<std::uint8_t>(std::lround(g));
      p[2] = static_cast<std::uint8_t>(std::lround(b));
      p[3] = static_cast<std::uint8_t>(std::lround(255 * cover / n));
    }
  }
  return px;
}

}  // namespace tolvaris::shell
