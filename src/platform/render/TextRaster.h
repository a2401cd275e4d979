#pragma once
#include <string>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/render/Texture.h"

namespace eng {

// One stretch of text in one colour.
struct TextRun {
  std::string text;
  Color color;
};

// Splits a label's text on the colour markup the game writes: "<color=#rrggbbaa>...</color>"
// (also #rrggbb); text outside any tag takes `base`. Tags nest; a malformed tag is kept as text.
// Text from outside the game is never passed here: it is shown as plain text.
std::vector<TextRun> ParseColorMarkup(const std::string& text, Color base);

enum class TextAlign { Left, Center, Right };

struct TextStyle {
  int pixelSize = 40;  // font size in target pixels
  bool bold = false;   // DejaVu Sans Bold, else DejaVu Sans
  int wrapWidth = 0;   // > 0: break lines to fit this many pixels ("\n" always breaks)
  TextAlign align = TextAlign::Left;
  float lineSpacing = 1.0f;
};

// Rasterises runs into a texture (white where no colour was given is the runs' own colour; the
// texture carries the final colours and alpha). Empty text gives a 1 x 1 transparent texture.
// Cached by content, so calling it every frame for the same label is cheap.
TextureRef RasterizeText(const std::vector<TextRun>& runs, const TextStyle& style);

// The size RasterizeText would produce, without keeping a texture.
Vec2 MeasureText(const std::vector<TextRun>& runs, const TextStyle& style);

}  // namespace eng
