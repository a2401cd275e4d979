#pragma once
#include <string>
#include <vector>

#include "platform/render/TextRaster.h"
#include "platform/ui/Graphic.h"

namespace eng {

// A label. Wraps inside its rectangle; "\n" always breaks. With richText the colour markup
// is read; without it (any text from outside the game) the text shows exactly as given.
class Text : public Graphic {
 public:
  enum class VerticalAlign { Top, Middle, Bottom };

  std::string text;
  float fontSize = 40;  // canvas units
  bool bold = false;
  TextAlign alignment = TextAlign::Center;
  VerticalAlign verticalAlignment = VerticalAlign::Middle;
  bool richText = true;
  float lineSpacing = 1;

  Text() { raycastTarget = false; }  // labels let presses through to their button

  // What would be drawn, as coloured runs.
  std::vector<TextRun> Runs() const;
  // Raster style at a canvas scale (pixels per canvas unit) for a rectangle `width` units wide.
  TextStyle StyleFor(float canvasScale, float width) const;

  void Draw(const UiDrawContext& ctx, const UiGeometry& geo) override;
};

}  // namespace eng
