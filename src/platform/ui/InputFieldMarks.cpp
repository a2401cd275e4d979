/*
 * Works out and draws the marks of a focused field as plain rectangles. The bar uses the geometry
 * passed to Draw, while the caret uses that of the text component, so it follows the text's own
 * place and turn. Nothing is cached: focus, blink and colours are read from the field and its text
 * at each draw.
 */
#include "platform/ui/InputFieldMarks.h"

#include <algorithm>

#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace eng {

namespace {
constexpr float kBarThickness = 6;  // canvas units
}

RectF InputFieldMarks::CaretRect(float canvasScale) const {
  const InputField* f = field.get();
  const Text* t = f ? f->textComponent.get() : nullptr;
  if (!t || canvasScale <= 0) return {};
  const RectF r = RectTransform::GeometryOf(t->gameObject()).rect;
  float typed = 0;
  // Measured with the same runs and style as Text::Draw uses, then taken from pixels back to
  // canvas units.
  if (!t->text.empty()) typed = MeasureText(t->Runs(), t->StyleFor(canvasScale, r.w)).x / canvasScale;
  const float width = std::max(3.f, t->fontSize * 0.08f), height = t->fontSize * 1.15f;
  const float gap = t->fontSize * 0.06f;
  float x = r.x + typed + gap;
  // Centred text ends at half of box plus text: 200 wide with 80 typed ends at 140.
  if (t->alignment == TextAlign::Center) x = r.x + (r.w + typed) * 0.5f + gap;
  if (t->alignment == TextAlign::Right) x = r.x + r.w - width;
  // Text that fills the box keeps the caret inside its right edge.
  x = std::min(x, r.x + r.w - width);
  return {x, r.y + (r.h - height) * 0.5f, width, height};
}

RectF InputFieldMarks::FocusBarRect(const RectF& box) const {
  const InputField* f = field.get();
  const auto* round = f ? dynamic_cast<const Image*>(f->targetGraphic.get()) : nullptr;
  // Capped at half the width so the bar's width can't go negative.
  const float inset = round ? std::min(round->cornerRadius, box.w * 0.5f) : 0;
  return {box.x + inset, box.y + box.h - kBarThickness, box.w - 2 * inset, kBarThickness};
}

void InputFieldMarks::Draw(const UiDrawContext& ctx, const UiGeometry& geo) {
  const InputField* f = field.get();
  if (!f || !f->isFocused()) return;
  Color bar = f->focusColor;
  bar.a *= ctx.alpha;
  DrawRect(ctx, geo, FocusBarRect(geo.rect), nullptr, {0, 0}, {1, 1}, bar);
  const Text* t = f->textComponent.get();
  if (!t || !f->caretShown()) return;
  Color caret = t->color;
  caret.a *= ctx.alpha;
  DrawRect(ctx, RectTransform::GeometryOf(t->gameObject()), CaretRect(ctx.canvasScale), nullptr, {0, 0},
           {1, 1}, caret);
}

}  // namespace eng
