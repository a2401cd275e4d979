#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/engine/Engine.h"

namespace eng {

// Blocking work (web calls) on one worker thread, in the order posted, with each answer handed
// back to the main loop: the worker never touches game state, the continuation it returns does.
class CallQueue {
 public:
  using Continuation = std::function<void()>;

  CallQueue();
  ~CallQueue();  // waits for the call in flight; undelivered answers are dropped
  CallQueue(const CallQueue&) = delete;
  CallQueue& operator=(const CallQueue&) = delete;

  // `work` runs on the worker; what it returns runs in a later Deliver().
  void Post(std::function<Continuation()> work);
  // An answer known at once still comes on the main loop, after those already due.
  void Later(Continuation fn);
  // Main thread: runs the answers that have arrived; returns how many ran.
  int Deliver();
  // Posted calls whose answers have not run yet.
  int Pending() const;
  // The same over every queue of the process: zero when the game has no web call outstanding.
  static int PendingEverywhere();
  // Called on the worker each time an answer arrives (the window wakes its sleeping loop with it);
  // null: none. Process-wide, set by whoever runs the main loop.
  static void SetAnswerHook(void (*hook)());

 private:
  void Work();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<Continuation()>> jobs_;
  std::deque<Continuation> answers_;
  int pending_ = 0;
  static std::atomic<int> pendingEverywhere_;
  static std::atomic<void (*)()> answerHook_;
  bool stop_ = false;
  std::thread worker_;
};

// Delivers a CallQueue's answers once a frame, before Update.
class CallQueuePump : public Subsystem {
 public:
  explicit CallQueuePump(std::shared_ptr<CallQueue> calls) : calls_(std::move(calls)) {}
  void OnPreUpdate() override { calls_->Deliver(); }
  const std::shared_ptr<CallQueue>& calls() const { return calls_; }

 private:
  std::shared_ptr<CallQueue> calls_;
};

}  // namespace eng
