// The search for the pair of least criterion of the agglomerative methods without evaluating
// every pair. Every criterion there is (r-2) d(i, j) less terms of the row sums, so a pair's
// criterion is at least (r-2) d(i, j) plus a bound that depends on one of its two clusters only.
// Each cluster keeps its smallest distances sorted; clusters and entries whose bound lies above
// the best criterion found (by more than the rounding the criterion can carry) are passed over,
// and every other pair is evaluated exactly as the plain scan evaluates it. The method's tie rule
// then picks among the pairs of least criterion, so the choice is the plain scan's.
#pragma once

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "engine/EngineContext.h"
#include "engine/WorkerPool.h"

namespace kauri::pairs {

// The smallest distances of one cluster to the clusters it owns, ascending. A pair belongs to one
// of its two clusters: the younger one, or for two objects not yet joined the one the method
// names. A pair's distance never changes while both clusters live, so an entry stays exact until
// its partner is joined (it is then passed over). When the list holds only the smallest
// `capacity` of them, every distance left out is at least the last one kept.
template <class V>
struct OwnedList {
  std::vector<V> value;
  std::vector<int> partner;  // cluster numbers
  int first = 0;             // entries before it are known to be gone
  int capacity = 0;
  bool complete = true;

  void Release() {
    std::vector<V>().swap(value);
    std::vector<int>().swap(partner);
    first = 0;
    capacity = 0;
    complete = true;
  }
};

// How many of `count` distances a list keeps when `wanted` are asked for.
inline int ListCapacity(int count, int wanted) { return std::min(count, std::max(wanted, 48)); }

// The share of a new list: a sixteenth, and more as searches ask for it.
inline int InitialCapacity(int count) { return ListCapacity(count, count / 16); }

// Keeps the `capacity` smallest of the entries (distance, partner), ascending; ties by partner.
template <class V>
void FillList(OwnedList<V>& list, std::vector<std::pair<V, int>>& entries, int capacity) {
  const int count = static_cast<int>(entries.size());
  capacity = std::min(capacity, count);
  auto less = [](const std::pair<V, int>& x, const std::pair<V, int>& y) {
    return x.first < y.first || (x.first == y.first && x.second < y.second);
  };
  if (capacity < count) std::nth_element(entries.begin(), entries.begin() + capacity, entries.end(), less);
  std::sort(entries.begin(), entries.begin() + capacity, less);
  list.value.resize(static_cast<std::size_t>(capacity));
  list.partner.resize(static_cast<std::size_t>(capacity));
  for (int e = 0; e < capacity; ++e) {
    list.value[static_cast<std::size_t>(e)] = entries[static_cast<std::size_t>(e)].first;
    list.partner[static_cast<std::size_t>(e)] = entries[static_cast<std::size_t>(e)].second;
  }
  list.value.shrink_to_fit();
  list.partner.shrink_to_fit();
  list.first = 0;
  list.capacity = capacity;
  list.complete = capacity == count;
}

// The best pair found: its criterion and its key, the two clusters in the method's scan terms.
struct Best {
  double q = std::numeric_limits<double>::infinity();
  int first = 0, second = 0;  // 0: none yet
};

// Below this many clusters a step's search runs on one thread.
inline constexpr int kParallelClusters = 3000;

// One step's search. The method describes itself through `Method`:
//   using Value;                                  the distance type of the lists
//   int Count() const;                            present clusters, numbered 1..Count()
//   int Handle(int k) const;                      the list of the k-th present cluster
//   int Partner(int id) const;                    the handle of a live cluster number, 0 when gone
//   double Slope() const;                         r - 2
//   double Bound(int handle) const;               c with criterion >= Slope() d + c for its pairs
//   double Margin() const;                        the rounding the criteria and bounds can carry
//   double Criterion(int h1, int h2, Value d) const;  as the plain scan computes it
//   std::pair<int, int> Key(int h1, int h2) const;  the pair as the scan names it
//   bool Before(std::pair<int, int> x, std::pair<int, int> y) const;  the tie rule: x wins over y
//   template <class Fn> void ForEachOwned(int handle, Fn fn) const;  fn(partner handle, number, d)
template <class Method>
class Search {
 public:
  using V = typename Method::Value;

  std::vector<OwnedList<V>> lists;  // by handle

  // The search polls `context` as it goes, on every thread it runs on.
  Search(int handles, EngineContext& context)
      : lists(static_cast<std::size_t>(handles) + 1),
        headValue_(static_cast<std::size_t>(handles) + 1),
        headPartner_(static_cast<std::size_t>(handles) + 1, 0),
        context_(context) {}

  // The list of `handle` was filled anew.
  void Refilled(int handle) { Refresh(handle); }

  // The first lists, of handles 1..count: entries(h, out) appends the pairs h owns; spread over
  // the pool when there is one (every list is filled by one task).
  template <class Entries>
  void FillAll(int count, WorkerPool* pool, Entries&& entries) {
    auto fill = [&](int h, WorkPoll& poll) {
      std::vector<std::pair<V, int>> owned;
      entries(h, owned);
      poll.Spend(4 * static_cast<std::int64_t>(owned.size()) + 16);
      FillList(lists[static_cast<std::size_t>(h)], owned, InitialCapacity(static_cast<int>(owned.size())));
      Refresh(h);
    };
    if (pool != nullptr && pool->Size() > 1) {
      const int tasks = 8 * pool->Size();
      pool->Run(
          tasks,
          [&](int t) {
            WorkPoll poll(context_);
            for (int h = 1 + t; h <= count; h += tasks) fill(h, poll);
          },
          context_.WhileWaiting());
    } else {
      WorkPoll poll(context_);
      for (int h = 1; h <= count; ++h) fill(h, poll);
    }
  }

  Best Run(const Method& m, WorkerPool* pool) {
    const int r = m.Count();
    const int tasks = pool != nullptr && pool->Size() > 1 && r >= kParallelClusters ? 4 * pool->Size() : 1;
    if (static_cast<int>(taskBest_.size()) < tasks) {
      taskBest_.resize(static_cast<std::size_t>(tasks));
      scratch_.resize(static_cast<std::size_t>(tasks));
    }
    auto range = [&](int t, int& from, int& to) {
      from = 1 + static_cast<int>(static_cast<long>(r) * t / tasks);
      to = 1 + static_cast<int>(static_cast<long>(r) * (t + 1) / tasks);
    };
    // A first bound from each cluster's nearest owned partner, quick to form (the first entries
    // lie side by side): on one thread.
    seed_ = Best{};
    for (int k = 1; k <= r; ++k) {
      const int h = m.Handle(k);
      if (!HeadLive(m, h)) continue;
      const int p = m.Partner(headPartner_[static_cast<std::size_t>(h)]);
      Offer(m, seed_, m.Criterion(h, p, headValue_[static_cast<std::size_t>(h)]), h, p);
    }
    auto scan = [&](int t) {
      int from, to;
      range(t, from, to);
      Best b = seed_;
      WorkPoll poll(context_);
      for (int k = from; k < to; ++k) ScanCluster(m, m.Handle(k), b, scratch_[static_cast<std::size_t>(t)], poll);
      taskBest_[static_cast<std::size_t>(t)] = b;
    };
    RunTasks(pool, tasks, scan);
    return Combine(m, tasks);
  }

 private:
  int FirstLive(const Method& m, int h) {
    OwnedList<V>& list = lists[static_cast<std::size_t>(h)];
    const int count = static_cast<int>(list.value.size());
    int e = list.first;
    while (e < count && m.Partner(list.partner[static_cast<std::size_t>(e)]) == 0) ++e;
    list.first = e;
    Refresh(h);
    return e;
  }

  // The first entry of every list is also kept side by side with the others', so that a step
  // reads a list only when its first entry can matter.
  void Refresh(int h) {
    const OwnedList<V>& list = lists[static_cast<std::size_t>(h)];
    const bool any = list.first < static_cast<int>(list.value.size());
    headValue_[static_cast<std::size_t>(h)] = any ? list.value[static_cast<std::size_t>(list.first)] : V{};
    headPartner_[static_cast<std::size_t>(h)] = any ? list.partner[static_cast<std::size_t>(list.first)] : 0;
  }

  // Whether the list of h has a live first entry (false for an empty or used up list).
  bool HeadLive(const Method& m, int h) {
    const int id = headPartner_[static_cast<std::size_t>(h)];
    if (id != 0 && m.Partner(id) != 0) return true;
    if (id == 0 && lists[static_cast<std::size_t>(h)].first >= static_cast<int>(lists[static_cast<std::size_t>(h)].value.size())) {
      return false;
    }
    return FirstLive(m, h) < static_cast<int>(lists[static_cast<std::size_t>(h)].value.size());
  }

  // The part of the search that belongs to the pairs the cluster owns.
  void ScanCluster(const Method& m, int h, Best& best, std::vector<std::pair<V, int>>& scratch, WorkPoll& poll) {
    const double slope = m.Slope(), c = m.Bound(h), margin = m.Margin();
    const bool live = HeadLive(m, h);
    if (live && slope * headValue_[static_cast<std::size_t>(h)] + c > best.q + margin) return;
    OwnedList<V>& list = lists[static_cast<std::size_t>(h)];
    const int count = static_cast<int>(list.value.size());
    for (int e = list.first; e < count; ++e) {
      const V v = list.value[static_cast<std::size_t>(e)];
      if (slope * v + c > best.q + margin) return;
      const int p = m.Partner(list.partner[static_cast<std::size_t>(e)]);
      if (p != 0) Offer(m, best, m.Criterion(h, p, v), h, p);
    }
    if (list.complete || slope * list.value.back() + c > best.q + margin) return;
    // Every distance kept is used and those left out may still matter: every pair of this
    // cluster is evaluated, and its list keeps twice as many from now on.
    scratch.clear();
    poll.Spend(4 * static_cast<std::int64_t>(m.Count()));
    m.ForEachOwned(h, [&](int p, int id, V v) {
      Offer(m, best, m.Criterion(h, p, v), h, p);
      scratch.emplace_back(v, id);
    });
    FillList(list, scratch, ListCapacity(static_cast<int>(scratch.size()), 2 * list.capacity));
    Refresh(h);
  }

  template <class Fn>
  void RunTasks(WorkerPool* pool, int tasks, Fn&& fn) {
    if (tasks == 1) {
      fn(0);
    } else {
      pool->Run(tasks, fn, context_.WhileWaiting());
    }
  }

  static void Offer(const Method& m, Best& b, double q, int h1, int h2) {
    if (q < b.q || b.first == 0) {
      const std::pair<int, int> key = m.Key(h1, h2);
      b = {q, key.first, key.second};
    } else if (q == b.q) {
      const std::pair<int, int> key = m.Key(h1, h2);
      if (m.Before(key, {b.first, b.second})) b = {q, key.first, key.second};
    }
  }

  Best Combine(const Method& m, int tasks) const {
    Best b = taskBest_[0];
    for (int t = 1; t < tasks; ++t) {
      const Best& o = taskBest_[static_cast<std::size_t>(t)];
      if (o.first == 0) continue;
      if (b.first == 0 || o.q < b.q || (o.q == b.q && m.Before({o.first, o.second}, {b.first, b.second}))) b = o;
    }
    return b;
  }

  std::vector<V> headValue_;
  std::vector<int> headPartner_;  // 0 for none
  Best seed_;
  std::vector<Best> taskBest_;
  std::vector<std::vector<std::pair<V, int>>> scratch_;
  EngineContext& context_;
};

}  // namespace kauri::pairs
