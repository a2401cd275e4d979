#pragma once
#include "platform/engine/Ref.h"
#include "platform/ui/Graphic.h"

namespace eng {

class InputField;

// What shows that a field is being edited, drawn over its box: the focus bar along the bottom
// (between the rounded corners) and, while lit, the caret just after the text. Its field puts
// it there; it catches no presses.
class InputFieldMarks : public Graphic {
 public:
  Ref<InputField> field;

  InputFieldMarks() { raycastTarget = false; }

  // The caret in the frame of the field's text, in canvas units, for text rastered at
  // `canvasScale`; empty without a text component.
  RectF CaretRect(float canvasScale) const;
  // The focus bar in the frame of a box with rectangle `box`.
  RectF FocusBarRect(const RectF& box) const;

  void Draw(const UiDrawContext& ctx, const UiGeometry& geo) override;
};

}  // namespace eng
