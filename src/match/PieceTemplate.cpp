/*
 * Builds a live piece from a template: two checks log an error and give null, then the template's
 * recipe runs inside one Instantiate call.
 */
#include "match/PieceTemplate.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace kel {

eng::GameObject* CopyTemplate(const eng::GameObject* tmpl, eng::Vec3 at) {
  if (!tmpl) {
    eng::Log::Error("piece template missing");
    return nullptr;
  }
  auto* recipe = tmpl->GetComponent<PieceTemplate>();
  if (!recipe || !recipe->make) {
    eng::Log::Error("'", tmpl->name, "' is not a piece template");
    return nullptr;
  }
  return tmpl->engine().Instantiate([&](eng::Engine& e) -> eng::GameObject* {
    eng::GameObject* copy = recipe->make(e);
    // A recipe that yields nothing ends here with no log line, unlike the two failures above.
    if (!copy) return nullptr;
    copy->name = tmpl->name;
    copy->SetActive(true);
    copy->transform.SetPosition(at);
    copy->transform.SetRotation(0);
    return copy;
  });
}

}  // namespace kel
