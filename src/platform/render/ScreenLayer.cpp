/*
 * Lists each screen layer for drawing from its construction until its destruction.
 */
#include "platform/render/ScreenLayer.h"

#include "platform/render/InstanceList.h"

namespace eng {

ScreenLayer::ScreenLayer() : creationIndex_(InstanceList<ScreenLayer>::Add(this)) {}
ScreenLayer::~ScreenLayer() { InstanceList<ScreenLayer>::Remove(this); }

}  // namespace eng
