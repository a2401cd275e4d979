/*
 * Owns the objects and subsystems and drives them through frames. Frame advances the clock, then
 * runs Start, the fixed steps, Update, due calls, destruction and a pending scene load, with
 * subsystem hooks in between. Destroy and LoadScene only queue their work, so pointers held during
 * the updates outlast such requests. New components pass through WakeComponent, which a build
 * postpones, and the flags awoken_, started_ and enabledCalled_ decide which hooks each may still
 * receive. DestroyNow is the one place where objects are freed.
 */
#include "platform/engine/Engine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "platform/engine/Log.h"

namespace eng {

namespace {
Engine* g_current = nullptr;
// Game time is accumulated in doubles; this absorbs their rounding when comparing a due time.
constexpr double kTimeEpsilon = 1e-7;

// A function-local static is built on first use, so scenes can be registered during static
// initialisation in any order.
std::map<std::string, SceneBuilder>& Scenes() {
  static std::map<std::string, SceneBuilder> scenes;
  return scenes;
}
}  // namespace

void SceneRegistry::Register(const std::string& name, SceneBuilder builder) { Scenes()[name] = std::move(builder); }

const SceneBuilder* SceneRegistry::Find(const std::string& name) {
  auto it = Scenes().find(name);
  return it == Scenes().end() ? nullptr : &it->second;
}

std::vector<std::string> SceneRegistry::Names() {
  std::vector<std::string> out;
  for (auto& [n, b] : Scenes()) out.push_back(n);
  return out;
}

Engine::Engine() {
  // The first engine becomes current; a later one takes over only through MakeCurrent or while it
  // runs a frame, a scene load or its destructor.
  if (!g_current) g_current = this;
}

Engine::~Engine() {
  // Everything goes, run-long objects too, with their OnDestroy.
  std::vector<GameObject*> all;
  for (auto& o : objects_)
    if (!o->parent_) all.push_back(o.get());
  Engine* prev = g_current;
  // OnDestroy hooks may read Time, which must reach this engine. Subsystems are cleared after the
  // objects because DestroyNow still notifies them.
  g_current = this;
  DestroyNow(all);
  subsystems_.clear();
  g_current = (prev == this) ? nullptr : prev;
}

Engine* Engine::Current() { return g_current; }
void Engine::MakeCurrent() { g_current = this; }

GameObject* Engine::CreateObject(const std::string& name, GameObject* parent) {
  // The list holds pointers, so an object's address stays the same when the list grows. List order
  // is the order of searches and updates.
  objects_.push_back(std::make_unique<GameObject>(this, name));
  GameObject* o = objects_.back().get();
  if (parent) {
    o->parent_ = parent;
    parent->children_.push_back(o);
  }
  return o;
}

void Engine::Destroy(GameObject* obj) {
  if (!obj || obj->destroyPending_) return;
  obj->destroyPending_ = true;
  destroyQueue_.push_back(obj);
}

void Engine::Destroy(GameObject* obj, float seconds) {
  if (!obj) return;
  if (seconds <= 0) return Destroy(obj);
  // Holds a Ref, not a raw pointer: if the object goes sooner, FlushDestroyed finds the Ref empty
  // and drops the entry.
  timedDestroys_.push_back({Ref<GameObject>(obj), time_ + seconds});
}

void Engine::DontDestroyOnLoad(GameObject* obj) {
  if (!obj) return;
  if (obj->parent_) {
    Log::Warn("DontDestroyOnLoad on '", obj->name, "', which is not a root object: it is moved to the root");
    obj->SetParent(nullptr);
  }
  // DoSceneLoad reads this flag on roots alone, and children share their root's fate.
  obj->persistent_ = true;
}

GameObject* Engine::Find(const std::string& name) const {
  for (auto& o : objects_)
    if (!o->destroyPending_ && o->name == name && o->activeInHierarchy()) return o.get();
  return nullptr;
}

GameObject* Engine::FindAny(const std::string& name) const {
  for (auto& o : objects_)
    if (!o->destroyPending_ && o->name == name) return o.get();
  return nullptr;
}

GameObject* Engine::FindNamed(const std::string& name, bool includeInactive) const {
  GameObject* inactive = nullptr;
  for (auto& o : objects_) {
    if (o->destroyPending_ || !o->AnswersTo(name)) continue;
    if (o->activeInHierarchy()) return o.get();
    if (!inactive) inactive = o.get();
  }
  return includeInactive ? inactive : nullptr;
}

GameObject* Engine::FindWithTag(const std::string& tag) const {
  for (auto& o : objects_)
    if (!o->destroyPending_ && o->tag == tag && o->activeInHierarchy()) return o.get();
  return nullptr;
}

std::vector<GameObject*> Engine::FindAllWithTag(const std::string& tag) const {
  std::vector<GameObject*> out;
  for (auto& o : objects_)
    if (!o->destroyPending_ && o->tag == tag && o->activeInHierarchy()) out.push_back(o.get());
  return out;
}

void Engine::BeginBuild() { ++buildDepth_; }

void Engine::EndBuild() {
  if (buildDepth_ == 0) return;
  if (--buildDepth_ > 0) return;
  std::vector<Component*> wake;
  // Emptied before any hook runs, so a build started inside an Awake collects its own list and
  // wakes it at its own EndBuild.
  wake.swap(pendingWake_);
  // A component may destroy others while waking; check each is still attached.
  std::unordered_set<Component*> live;
  for (auto* c : wake) live.insert(c);
  for (auto* c : wake) {
    if (!live.count(c)) continue;
    if (c->object_ && c->object_->activeInHierarchy()) WakeComponent(c);
  }
}

GameObject* Engine::Instantiate(const std::function<GameObject*(Engine&)>& make) {
  // Inside an outer build the depth stays above zero, so these components wait for the outermost
  // EndBuild.
  BeginBuild();
  GameObject* o = make(*this);
  EndBuild();
  return o;
}

void Engine::WakeComponent(Component* c) {
  if (buildDepth_ > 0) {
    if (std::find(pendingWake_.begin(), pendingWake_.end(), c) == pendingWake_.end()) pendingWake_.push_back(c);
    return;
  }
  GameObject* o = c->object_;
  // Awake runs even on a disabled component. The flag is set first so that waking again from
  // inside Awake can't repeat it.
  if (!c->awoken_) {
    c->awoken_ = true;
    c->Awake();
  }
  // Checked after Awake, which may have disabled the component or deactivated its object.
  if (c->enabled_ && !c->enabledCalled_ && o->activeInHierarchy()) {
    c->enabledCalled_ = true;
    c->OnEnable();
  }
}

void Engine::SetComponentEnabled(Component* c, bool on) {
  c->enabled_ = on;
  // Before Awake only the flag is kept. Afterwards enabledCalled_ pairs the hooks: no OnDisable
  // without an earlier OnEnable, and no second OnEnable in a row.
  if (!c->awoken_) return;
  if (on && !c->enabledCalled_ && c->object_->activeInHierarchy()) {
    c->enabledCalled_ = true;
    c->OnEnable();
  } else if (!on && c->enabledCalled_) {
    c->enabledCalled_ = false;
    c->OnDisable();
  }
}

// The last request in a frame wins.
void Engine::LoadScene(const std::string& name) { pendingScene_ = name; }

bool Engine::LoadSceneNow(const std::string& name) {
  const SceneBuilder* b = SceneRegistry::Find(name);
  if (!b) {
    Log::Error("Scene '", name, "' is not built");
    // Also returns true when the fallback was loaded, so true doesn't mean that the named scene is
    // in place; sceneName() tells.
    if (!fallbackScene_.empty() && fallbackScene_ != name && SceneRegistry::Find(fallbackScene_)) {
      DoSceneLoad(fallbackScene_);
      return true;
    }
    return false;
  }
  DoSceneLoad(name);
  return true;
}

void Engine::DoSceneLoad(const std::string& name) {
  Engine* prev = g_current;
  g_current = this;
  for (auto& s : subsystems_) s->OnSceneUnload();
  // Roots are enough here, since DestroyNow gathers everything below them.
  std::vector<GameObject*> doomed;
  for (auto& o : objects_)
    if (!o->parent_ && !o->persistent_) doomed.push_back(o.get());
  DestroyNow(doomed);
  sceneName_ = name;
  ++sceneLoads_;
  const SceneBuilder* b = SceneRegistry::Find(name);
  BeginBuild();
  (*b)(*this);
  EndBuild();
  for (auto& s : subsystems_) s->OnSceneLoaded();
  g_current = prev ? prev : this;
}

void Engine::Frame(float dt) {
  Engine* prev = g_current;
  g_current = this;
  ++frameCount_;
  deltaTime_ = dt;
  time_ += dt;
  for (auto& s : subsystems_) s->OnFrameStart();
  // Comes before the fixed steps because FixedUpdate and Update skip a component that hasn't
  // started.
  RunStarts();
  int steps = 0;
  // From zero, a frame of 0.05 s runs two steps, to 0.02 and 0.04; the remaining 0.01 carries over
  // to the next frame.
  while (fixedTime_ + kFixedStep <= time_ + kTimeEpsilon && steps < kMaxFixedStepsPerFrame) {
    fixedTime_ += kFixedStep;
    RunFixedStep();
    ++steps;
  }
  // A long stall drops the steps it cannot catch up on rather than spiralling.
  if (fixedTime_ + kFixedStep <= time_) fixedTime_ = time_;
  for (auto& s : subsystems_) s->OnPreUpdate();
  RunUpdates();
  RunDueCalls();
  for (auto& s : subsystems_) s->OnLateUpdate();
  FlushDestroyed();
  if (!pendingScene_.empty()) {
    std::string next;
    // Cleared before loading, so a LoadScene call made while the new scene wakes survives until
    // the end of the next frame.
    next.swap(pendingScene_);
    LoadSceneNow(next);
  }
  for (auto& s : subsystems_) s->OnFrameEnd();
  g_current = prev ? prev : this;
}

template <class Fn>
void Engine::ForEachLiveComponent(Fn fn) {
  // Objects made meanwhile wait for the next pass; components added to a visited object do not.
  size_t n = objects_.size();
  // Indexed because fn may add objects or components, and a growing vector would invalidate
  // iterators.
  for (size_t i = 0; i < n && i < objects_.size(); ++i) {
    GameObject* o = objects_[i].get();
    if (o->destroyPending_ || !o->activeInHierarchy()) continue;
    for (size_t k = 0; k < o->components_.size(); ++k) fn(o, o->components_[k].get());
  }
}

void Engine::RunStarts() {
  ForEachLiveComponent([](GameObject*, Component* c) {
    if (c->awoken_ && !c->started_ && c->enabled_) {
      c->started_ = true;
      c->Start();
    }
  });
}

void Engine::RunFixedStep() {
  // While set, time() and deltaTime() give the physics clock and step instead of the frame's.
  inFixedStep_ = true;
  ForEachLiveComponent([](GameObject*, Component* c) {
    if (c->started_ && c->enabled_) c->FixedUpdate();
  });
  for (auto& s : subsystems_) s->OnFixedStep(kFixedStep);
  inFixedStep_ = false;
}

void Engine::RunUpdates() {
  ForEachLiveComponent([](GameObject* o, Component* c) {
    // active_ is read again because an earlier component of the same object may just have
    // deactivated it.
    if (c->started_ && c->enabled_ && o->active_) c->Update();
  });
}

void Engine::ScheduleCall(Component* owner, const std::string& name, float seconds, std::function<void()> fn) {
  PendingCall call;
  call.owner.reset(owner);
  call.ownerRaw = owner;
  call.name = name;
  // Uses time(), so a call made in a fixed step counts from that step: at step time 1.00 in a
  // frame at 1.015, a delay of 0.5 is due at 1.50. Negative delays count as 0.
  call.due = time() + std::max(0.f, seconds);
  call.scheduledFrame = frameCount_;
  call.seq = ++callSeq_;
  call.fn = std::move(fn);
  calls_.push_back(std::move(call));
}

// Only marks the calls, since a running call may cancel others while RunDueCalls is working
// through the list; that method erases them at its end. A null name matches every call of the
// owner.
void Engine::CancelCalls(const Component* owner, const std::string* name) {
  for (auto& c : calls_)
    if (c.ownerRaw == owner && (!name || c.name == *name)) c.done = true;
}

bool Engine::HasCall(const Component* owner, const std::string& name) const {
  for (auto& c : calls_)
    if (!c.done && c.ownerRaw == owner && c.name == name && c.owner) return true;
  return false;
}

bool Engine::Live() const {
  for (auto& s : subsystems_)
    if (s->Live()) return true;
  // A queued scene or destruction is carried out only by a frame, so it counts as live work.
  return !pendingScene_.empty() || !destroyQueue_.empty();
}

double Engine::NextDueTime() const {
  double next = std::numeric_limits<double>::infinity();
  for (auto& c : calls_)
    if (!c.done && c.owner) next = std::min(next, c.due);
  for (auto& t : timedDestroys_)
    if (t.obj) next = std::min(next, t.due);
  return next;
}

void Engine::SkipIdle(double seconds) {
  if (seconds <= 0) return;
  time_ += seconds;
  // Keep the fixed clock's phase: the steps that fell in the gap had nothing to move.
  if (fixedTime_ + kFixedStep <= time_) fixedTime_ += std::floor((time_ - fixedTime_) / kFixedStep) * kFixedStep;
}

void Engine::RunDueCalls() {
  // Collect what is due now, earliest first; calls made while these run wait for a later frame.
  std::vector<size_t> due;
  for (size_t i = 0; i < calls_.size(); ++i) {
    auto& c = calls_[i];
    if (c.done) continue;
    if (!c.owner) {
      c.done = true;
      continue;
    }
    // The frame test holds back a call made during this frame, even one with delay 0, so a call
    // that reschedules itself can't loop here.
    if (c.scheduledFrame < frameCount_ && c.due <= time_ + kTimeEpsilon) due.push_back(i);
  }
  std::vector<uint64_t> order;
  std::sort(due.begin(), due.end(), [&](size_t a, size_t b) {
    if (calls_[a].due != calls_[b].due) return calls_[a].due < calls_[b].due;
    return calls_[a].seq < calls_[b].seq;
  });
  for (size_t i : due) order.push_back(calls_[i].seq);
  for (uint64_t seq : order) {
    // Look up by sequence: calls_ may have grown (and moved) while earlier calls ran.
    auto it = std::find_if(calls_.begin(), calls_.end(), [&](const PendingCall& c) { return c.seq == seq; });
    // An earlier call in this pass may have cancelled this one or destroyed its owner.
    if (it == calls_.end() || it->done || !it->owner) continue;
    it->done = true;
    // Marked done and moved out before running, because fn may schedule calls and so move the
    // entry that it would be running from.
    auto fn = std::move(it->fn);
    if (fn) fn();
  }
  calls_.erase(std::remove_if(calls_.begin(), calls_.end(), [](const PendingCall& c) { return c.done; }),
               calls_.end());
}

void Engine::FlushDestroyed() {
  // Due entries join the ordinary queue, so both kinds of destruction end in the loop below.
  for (auto& t : timedDestroys_)
    if (t.obj && t.due <= time_ + kTimeEpsilon) Destroy(t.obj.get());
  timedDestroys_.erase(std::remove_if(timedDestroys_.begin(), timedDestroys_.end(),
                                      [&](const TimedDestroy& t) { return !t.obj || t.obj->destroyPending_; }),
                       timedDestroys_.end());
  // OnDestroy may destroy more; keep going until the queue is empty.
  while (!destroyQueue_.empty()) {
    std::vector<GameObject*> batch;
    batch.swap(destroyQueue_);
    DestroyNow(batch);
  }
}

void Engine::DestroyNow(std::vector<GameObject*> doomed) {
  // Everything below a doomed object goes with it.
  std::vector<GameObject*> all;
  std::unordered_set<GameObject*> seen;
  std::function<void(GameObject*)> collect = [&](GameObject* o) {
    // An object reached twice, on its own and through its parent, is taken once. Parents come
    // before their children.
    if (!seen.insert(o).second) return;
    all.push_back(o);
    for (auto* ch : o->children_) collect(ch);
  };
  for (auto* o : doomed) collect(o);
  if (all.empty()) return;
  // Marked before any hook runs, so searches skip the whole group and a Destroy on one of them
  // from OnDestroy does nothing.
  for (auto* o : all) o->destroyPending_ = true;
  for (auto* o : all) {
    for (size_t k = 0; k < o->components_.size(); ++k) {
      Component* c = o->components_[k].get();
      if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        c->OnDisable();
      }
      if (c->awoken_) c->OnDestroy();
      // After the hooks, so calls scheduled in OnDisable or OnDestroy are cancelled too.
      CancelCalls(c, nullptr);
    }
    for (auto& s : subsystems_) s->OnObjectDestroyed(o);
  }
  // Unhook from surviving parents, then free.
  for (auto* o : all) {
    if (o->parent_ && !seen.count(o->parent_)) {
      auto& sib = o->parent_->children_;
      sib.erase(std::remove(sib.begin(), sib.end(), o), sib.end());
    }
  }
  // These lists hold raw pointers, and the test reads c->object_, so they are purged while the
  // objects still exist; erasing from objects_ frees them and must come last.
  pendingWake_.erase(std::remove_if(pendingWake_.begin(), pendingWake_.end(),
                                    [&](Component* c) { return seen.count(c->object_) > 0; }),
                     pendingWake_.end());
  destroyQueue_.erase(std::remove_if(destroyQueue_.begin(), destroyQueue_.end(),
                                     [&](GameObject* o) { return seen.count(o) > 0; }),
                      destroyQueue_.end());
  objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                [&](const std::unique_ptr<GameObject>& o) { return seen.count(o.get()) > 0; }),
                 objects_.end());
}

}  // namespace eng
