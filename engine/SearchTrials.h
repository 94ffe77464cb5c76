// The trial trees of the search methods (circular order, MW) on worker threads. Every worker
// has its own engine object, matrices and edge arrays, reused from trial to trial; a worker's
// messages are held back and shown afterwards on the caller's thread. Each trial writes its
// score to its own slot, and the caller compares the slots in scan order, so the winner is the
// one a serial run would pick.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/MyFunctions.h"
#include "engine/WorkerPool.h"

namespace kauri {

// A user interface for worker threads: keeps the first message, shows nothing.
class HeldMessagesUi : public Ui {
 public:
  MessageResult ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons) override;
  std::unique_ptr<ProgressWindow> CreateProgressWindow() override;

  std::string firstMessage;
  int messages = 0;
};

// What one worker needs for a trial: an engine over the same objects and the trial's buffers.
struct TrialWorker {
  // A worker's context serves the owner's run: it sees the run's stop.
  TrialWorker(CMyFunctions& owner, int n);
  TrialWorker(const TrialWorker&) = delete;
  TrialWorker& operator=(const TrialWorker&) = delete;

  HeldMessagesUi ui;
  EngineContext context;
  CMyFunctions engine;
  SquareDistances Tw, T;  // the built tree metric and its refit
  std::vector<std::int32_t> vertices;
  std::vector<double> lengths;
  std::vector<int> order;  // circular order, or the MW start record
  int failedTrial = -1;    // the trial that failed on this worker, -1 for none
  // Weighted refits swept side by side: one system per lane, and the lanes' equations interleaved.
  std::vector<lsq::DenseSystem> systems;
  std::vector<double> laneA, laneRhs, laneLength;
};

class TrialRunner {
 public:
  // Workers for a run over owner.m_n objects; threads only when `parallel` and the machine has them.
  TrialRunner(CMyFunctions& owner, bool parallel);

  // Calls trial(worker, t) for t in [begin, end) and stores its score in scores[t]. Returns false
  // when a trial failed; the message of the first failed trial in scan order (the one a serial
  // run stops at) has then been shown and the run status set to -1.
  template <class Fn>
  bool Run(int begin, int end, Fn&& trial, std::vector<double>& scores) {
    return RunBatches(begin, end, 1, [&](TrialWorker& w, int t, int) {
      scores[t] = trial(w, t);
      return w.context.runStatus == -1 ? t : -1;
    });
  }

  // The same for trials taken `size` at a time: batch(worker, t0, t1) stores the scores of the
  // trials t0..t1-1 and returns -1, or the trial at which it failed (it then stops there).
  template <class Fn>
  bool RunBatches(int begin, int end, int size, Fn&& batch) {
    if (end <= begin) return true;
    if (!pool_) {
      TrialWorker& w = *workers_[0];
      for (int t0 = begin; t0 < end; t0 += size) {
        w.context.Poll();
        const int failed = batch(w, t0, std::min(end, t0 + size));
        if (failed >= 0) {
          w.failedTrial = failed;
          break;
        }
      }
    } else {
      std::atomic<int> next{begin};
      std::atomic<int> firstFailed{end};
      EngineContext& run = owner_.Context();
      pool_->Run(static_cast<int>(workers_.size()), [&](int slot) {
        TrialWorker& w = *workers_[slot];
        for (;;) {
          const int t0 = next.fetch_add(size, std::memory_order_relaxed);
          if (t0 >= end || t0 > firstFailed.load(std::memory_order_relaxed)) break;
          w.context.Poll();
          const int failed = batch(w, t0, std::min(end, t0 + size));
          if (failed >= 0) {
            w.failedTrial = failed;
            int seen = firstFailed.load(std::memory_order_relaxed);
            while (failed < seen && !firstFailed.compare_exchange_weak(seen, failed, std::memory_order_relaxed)) {
            }
            break;
          }
        }
      }, run.WhileWaiting());
    }
    owner_.Context().Poll();
    return Report();
  }

  // Trials per chunk worth handing to the pool at once.
  [[nodiscard]] int ChunkTrials() const { return pool_ ? 4 * static_cast<int>(workers_.size()) : 1; }
  // The workers that take trials at once: the pool's threads, or 1 when the trials run on the
  // caller's thread (not parallel, too few objects, or a single thread to be had).
  [[nodiscard]] int Workers() const { return static_cast<int>(workers_.size()); }

 private:
  bool Report();

  CMyFunctions& owner_;
  std::unique_ptr<WorkerPool> pool_;
  std::vector<std::unique_ptr<TrialWorker>> workers_;
};

// The sum of W (D - T)^2 over the pairs a < b of n objects, in pair order.
[[nodiscard]] double WeightedSquares(const SquareDistances& D, const SquareDistances& T, const SquareDistances* W,
                                     int n);

}  // namespace kauri
