#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"

namespace eng {

// A service of the engine that hooks into the frame: physics, input, UI, audio, rendering.
// Hooks run in the order the subsystems were added.
class Subsystem {
 public:
  virtual ~Subsystem() = default;
  virtual void OnFrameStart() {}        // time has advanced; before Start and the fixed steps
  virtual void OnFixedStep(float) {}    // after every FixedUpdate of one physics step
  virtual void OnPreUpdate() {}         // before Update: UI events and button presses
  virtual void OnLateUpdate() {}        // after Update and the delayed calls: tweens
  virtual void OnFrameEnd() {}          // after destruction and any scene load
  virtual void OnSceneUnload() {}       // before the old scene's objects go
  virtual void OnSceneLoaded() {}       // after the new scene was built and woken
  virtual void OnObjectDestroyed(GameObject*) {}
  // True while the subsystem has work that needs frames at the display's rate (a tween running,
  // a body awake). A window with nothing live may sleep until the next event or due call.
  virtual bool Live() const { return false; }
};

using SceneBuilder = std::function<void(Engine&)>;

// Scenes are built by name from code-side scene data.
class SceneRegistry {
 public:
  static void Register(const std::string& name, SceneBuilder builder);
  static const SceneBuilder* Find(const std::string& name);
  static std::vector<std::string> Names();
};

class Engine {
 public:
  static constexpr float kFixedStep = 0.02f;
  static constexpr int kMaxFixedStepsPerFrame = 8;

  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine the static helpers (time, instances) talk to.
  static Engine* Current();
  void MakeCurrent();

  // Objects.
  GameObject* CreateObject(const std::string& name, GameObject* parent = nullptr);
  void Destroy(GameObject* obj);                // at the end of the frame
  void Destroy(GameObject* obj, float seconds);  // after a delay
  void DontDestroyOnLoad(GameObject* obj);
  GameObject* Find(const std::string& name) const;     // first active object of that name
  GameObject* FindAny(const std::string& name) const;  // active or not
  // By name or alias (GameObject::aliases): the first active match, else (includeInactive)
  // the first inactive one.
  GameObject* FindNamed(const std::string& name, bool includeInactive = false) const;
  GameObject* FindWithTag(const std::string& tag) const;
  std::vector<GameObject*> FindAllWithTag(const std::string& tag) const;
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const {
    for (auto& o : objects_) {
      if (o->destroyPending_ || (!includeInactive && !o->activeInHierarchy())) continue;
      if (auto* c = o->GetComponent<T>()) return c;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    for (auto& o : objects_) {
      if (o->destroyPending_ || (!includeInactive && !o->activeInHierarchy())) continue;
      for (auto* c : o->GetComponents<T>()) out.push_back(c);
    }
    return out;
  }
  // Every live object in creation order.
  const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }

  // Building: components added between BeginBuild and the matching EndBuild are woken
  // together at the end, once every field has been set (a scene, a template copy).
  void BeginBuild();
  void EndBuild();
  GameObject* Instantiate(const std::function<GameObject*(Engine&)>& make);

  // Scenes. LoadScene takes effect at the end of the frame.
  void LoadScene(const std::string& name);
  bool LoadSceneNow(const std::string& name);
  const std::string& sceneName() const { return sceneName_; }
  bool sceneLoadPending() const { return !pendingScene_.empty(); }
  // Scene loaded in place of one that is not built; empty: stay where we are.
  void SetFallbackScene(const std::string& name) { fallbackScene_ = name; }
  int sceneLoadCount() const { return sceneLoads_; }

  // One frame of dt seconds: Start, fixed steps, Update, delayed calls, late update,
  // destruction, scene load.
  void Frame(float dt);

  // Time.
  double time() const { return inFixedStep_ ? fixedTime_ : time_; }
  double unscaledTime() const { return time_; }
  float deltaTime() const { return inFixedStep_ ? kFixedStep : deltaTime_; }
  double fixedTime() const { return fixedTime_; }
  int frameCount() const { return frameCount_; }
  bool inFixedStep() const { return inFixedStep_; }

  Random& random() { return random_; }

  // Subsystems.
  template <class T, class... A>
  T& AddSubsystem(A&&... args) {
    auto s = std::make_unique<T>(std::forward<A>(args)...);
    T& ref = *s;
    subsystems_.push_back(std::move(s));
    return ref;
  }
  template <class T>
  T* Get() const {
    for (auto& s : subsystems_)
      if (auto* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
  }

  // Delayed calls (used through Component::Invoke).
  void ScheduleCall(Component* owner, const std::string& name, float seconds, std::function<void()> fn);
  void CancelCalls(const Component* owner, const std::string* name);
  bool HasCall(const Component* owner, const std::string& name) const;

  // Idling. Live(): some subsystem needs frames now. NextDueTime(): the game time of the earliest
  // delayed call or timed destruction (infinity when none). SkipIdle(s) moves the clocks on by s
  // seconds without running anything, for a window that slept while nothing was live: the frame
  // that follows then runs with an ordinary step, so timers stay on time and nothing jumps.
  bool Live() const;
  double NextDueTime() const;
  void SkipIdle(double seconds);

 private:
  friend class GameObject;
  friend class Component;
  struct PendingCall {
    Ref<Component> owner;
    const Component* ownerRaw;
    std::string name;
    double due;
    int scheduledFrame;
    uint64_t seq;
    std::function<void()> fn;
    bool done = false;
  };
  struct TimedDestroy {
    Ref<GameObject> obj;
    double due;
  };

  void WakeComponent(Component* c);
  void SetComponentEnabled(Component* c, bool on);
  // fn(object, component) for each component of the live objects active in the hierarchy.
  template <class Fn>
  void ForEachLiveComponent(Fn fn);
  void RunStarts();
  void RunFixedStep();
  void RunUpdates();
  void RunDueCalls();
  void FlushDestroyed();
  void DestroyNow(std::vector<GameObject*> doomed);
  void DoSceneLoad(const std::string& name);

  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<std::unique_ptr<Subsystem>> subsystems_;
  std::vector<Component*> pendingWake_;
  std::vector<GameObject*> destroyQueue_;
  std::vector<TimedDestroy> timedDestroys_;
  std::vector<PendingCall> calls_;
  uint64_t callSeq_ = 0;
  int buildDepth_ = 0;

  std::string sceneName_;
  std::string pendingScene_;
  std::string fallbackScene_;
  int sceneLoads_ = 0;

  double time_ = 0;
  double fixedTime_ = 0;
  float deltaTime_ = 0;
  int frameCount_ = 0;
  bool inFixedStep_ = false;
  Random random_;
};

// Time as the game sees it, from the current engine.
struct Time {
  static double time() { return Engine::Current()->time(); }
  static float deltaTime() { return Engine::Current()->deltaTime(); }
  static double fixedTime() { return Engine::Current()->fixedTime(); }
  static constexpr float fixedDeltaTime = Engine::kFixedStep;
  static int frameCount() { return Engine::Current()->frameCount(); }
};

}  // namespace eng
