/*
 * Moves work from the posting thread to one worker and brings the answers back. Post fills jobs_,
 * Work runs each job and puts its continuation in answers_, and Deliver runs those on the thread
 * that calls it. One mutex guards both queues, stop_ and pending_, which counts a call from
 * posting until just before its answer runs.
 */
#include "platform/engine/CallQueue.h"

namespace eng {

std::atomic<int> CallQueue::pendingEverywhere_{0};
std::atomic<void (*)()> CallQueue::answerHook_{nullptr};

void CallQueue::SetAnswerHook(void (*hook)()) { answerHook_ = hook; }

CallQueue::CallQueue() : worker_([this] { Work(); }) {}

CallQueue::~CallQueue() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    pendingEverywhere_ -= pending_;  // undelivered answers are dropped with the queue
    pending_ = 0;
  }
  wake_.notify_all();
  worker_.join();
}

void CallQueue::Post(std::function<Continuation()> work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(work));
    ++pending_;
    ++pendingEverywhere_;
  }
  wake_.notify_all();
}

void CallQueue::Later(Continuation fn) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(std::move(fn));
  ++pending_;
  ++pendingEverywhere_;
}

int CallQueue::Deliver() {
  std::deque<Continuation> due;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    due.swap(answers_);
  }
  // Answers may post more calls; those wait for the next frame.
  int ran = 0;
  for (Continuation& fn : due) {
    {
      // Taken per answer and released before fn runs, because fn may call Post or Later, which
      // lock the same mutex.
      std::lock_guard<std::mutex> lock(mutex_);
      --pending_;
      --pendingEverywhere_;
    }
    if (fn) fn();
    ++ran;
  }
  return ran;
}

int CallQueue::PendingEverywhere() { return pendingEverywhere_.load(); }

int CallQueue::Pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_;
}

void CallQueue::Work() {
  for (;;) {
    std::function<Continuation()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      // Stopping wins over waiting jobs: those still in jobs_ are dropped unrun.
      if (stop_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs unlocked, so a slow job holds up neither Post nor Deliver.
    Continuation answer = job();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      answers_.push_back(std::move(answer));
    }
    if (auto hook = answerHook_.load()) hook();
  }
}

}  // namespace eng
