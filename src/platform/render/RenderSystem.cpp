/*
 * Gathers one engine's live renderers and screen layers, sorts each list and draws them between
 * Clear and Finish. The member vectors are scratch space, refilled on each call.
 */
#include "platform/render/RenderSystem.h"

#include <algorithm>

#include "platform/render/Camera.h"
#include "platform/render/InstanceList.h"
#include "platform/render/Renderer.h"
#include "platform/render/ScreenLayer.h"

namespace eng {

namespace {

// The instance lists are shared by type, so components of another engine are filtered out here.
template <class T>
bool Drawable(const T* c, const Engine& e) {
  GameObject* o = c->gameObject();
  return o && &o->engine() == &e && !o->destroyPending() && c->isActiveAndEnabled();
}

}  // namespace

void RenderSystem::Render(Graphics& g) {
  Vec2 size{static_cast<float>(g.width()), static_cast<float>(g.height())};
  Camera* cam = Camera::MainOf(engine_);
  CameraView view = cam ? cam->View(size) : CameraView::Make({0, 0}, 0, 5, size);
  // SdlGraphics records no static layer while a clip is set, so a leftover one goes first.
  g.SetClip(std::nullopt);
  g.Clear(cam ? cam->backgroundColor : backgroundWithoutCamera);

  world_.clear();
  for (Renderer* r : InstanceList<Renderer>::items())
    if (Drawable(r, engine_)) world_.push_back(r);
  std::sort(world_.begin(), world_.end(), [](const Renderer* a, const Renderer* b) {
    if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
    // std::sort is not stable; without this tie-break, equal orders could swap places between
    // frames.
    return a->creationIndex() < b->creationIndex();
  });
  // The leading run of pictures that stay put is the frame's static layer.
  size_t first = 0;
  // Only the leading run is recorded: with flags set, set, clear, set, the fourth is drawn
  // normally, as it must land over the third.
  if (!world_.empty() && world_[0]->staticLayer) {
    g.BeginStaticLayer();
    while (first < world_.size() && world_[first]->staticLayer) world_[first++]->Draw(g, view);
    g.EndStaticLayer();
  }
  for (size_t i = first; i < world_.size(); ++i) world_[i]->Draw(g, view);

  layers_.clear();
  for (ScreenLayer* l : InstanceList<ScreenLayer>::items())
    if (Drawable(l, engine_)) layers_.push_back(l);
  std::sort(layers_.begin(), layers_.end(), [](const ScreenLayer* a, const ScreenLayer* b) {
    if (a->sortOrder != b->sortOrder) return a->sortOrder < b->sortOrder;
    return a->creationIndex() < b->creationIndex();
  });
  for (ScreenLayer* l : layers_) {
    l->DrawScreen(g);
    g.SetClip(std::nullopt);  // a layer's clip ends with it
  }
  g.Finish();
}

}  // namespace eng
