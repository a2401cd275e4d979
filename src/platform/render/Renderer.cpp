/*
 * Keeps each renderer in the shared instance list from construction to destruction.
 */
#include "platform/render/Renderer.h"

#include "platform/render/InstanceList.h"

namespace eng {

Renderer::Renderer() : creationIndex_(InstanceList<Renderer>::Add(this)) {}
Renderer::~Renderer() { InstanceList<Renderer>::Remove(this); }

}  // namespace eng
