#include "engine/SearchTrials.h"

namespace kauri {
namespace {

// Below this many objects a trial takes microseconds and threads cost more than they give.
constexpr int kParallelFrom = 12;

}  // namespace

MessageResult HeldMessagesUi::ShowMessage(const std::string& text, MessageIcon, MessageButtons) {
  if (messages++ == 0) firstMessage = text;
  return MessageResult::Ok;
}

// Workers show no progress.
std::unique_ptr<ProgressWindow> HeldMessagesUi::CreateProgressWindow() { return std::make_unique<NullProgressWindow>(); }

TrialWorker::TrialWorker(CMyFunctions& owner, int n)
    : context(ui),
      engine(context),
      Tw(n),
      T(n),
      vertices(2 * static_cast<std::size_t>(2 * n)),
      lengths(static_cast<std::size_t>(2 * n)),
      order(static_cast<std::size_t>(n) + 1, 0) {
  context.threads = 1;
  context.ServeRunOf(owner.Context());
  engine.m_n = owner.m_n;
  engine.m_nMethod = owner.m_nMethod;
  engine.m_bShowProgress = false;
}

TrialRunner::TrialRunner(CMyFunctions& owner, bool parallel) : owner_(owner) {
  const int n = owner.m_n;
  int threads = 1;
  if (parallel && n >= kParallelFrom) threads = WorkerPool::ResolveThreads(owner.Context().threads);
  if (threads > 1) {
    pool_ = std::make_unique<WorkerPool>(threads);
    threads = pool_->Size();
    if (threads <= 1) pool_.reset();
  }
  if (!pool_) threads = 1;
  for (int t = 0; t < threads; ++t) workers_.push_back(std::make_unique<TrialWorker>(owner, n));
}

bool TrialRunner::Report() {
  // Every trial before a failed one ran to its end, so the failed trial of least number is the
  // one a serial run stops at.
  const TrialWorker* first = nullptr;
  for (const auto& w : workers_) {
    if (w->context.runStatus != -1) continue;
    if (first == nullptr || w->failedTrial < first->failedTrial) first = w.get();
  }
  if (first == nullptr) return true;
  EngineContext& context = owner_.Context();
  context.ui.ShowMessage(first->ui.messages > 0 ? first->ui.firstMessage : "Data matrix is too large");
  context.runStatus = -1;
  return false;
}

double WeightedSquares(const SquareDistances& D, const SquareDistances& T, const SquareDistances* W, int n) {
  double sum = 0.0;
  for (int a = 1; a < n; ++a) {
    const double* d = D[a];
    const double* t = T[a];
    if (W == nullptr) {
      for (int b = a + 1; b <= n; ++b) {
        const double e = d[b] - t[b];
        sum += e * e;
      }
    } else {
      const double* w = (*W)[a];
      for (int b = a + 1; b <= n; ++b) {
        const double e = d[b] - t[b];
        sum += w[b] * (e * e);
      }
    }
  }
  return sum;
}

}  // namespace kauri
