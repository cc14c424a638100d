/*
 * Turns labelled byte vectors into a small labelled prototype set and measures how well such a set
 * classifies. ChoosePrototypes drives the rest: ShareOutPrototypes gives each label a quota,
 * KMeans fills it from that label's rows, and the joined centres are then adjusted epoch by epoch.
 * The adjusting works on floats, but each score is taken on the bytes Quantise makes from them, so
 * the accuracy compared is that of the set handed back. Prototype p is tied together by position
 * alone: its label is labels[p] and its values start at p * dim.
 */
#include "prototypes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <thread>

#include "parallel.h"
#include "rng.h"

namespace learn {

namespace {

// Squared Euclidean distance. The root is left out because comparing distances does not need it;
// the LVQ window test, which needs a true ratio, takes it there.
float Distance(const float* a, const uint8_t* x, int dim) {
  float s = 0;
  for (int k = 0; k < dim; ++k) {
    const float d = a[k] - static_cast<float>(x[k]);
    s += d * d;
  }
  return s;
}

// k-means of the vectors `rows` (indexes into data) into k centres.
std::vector<float> KMeans(const Dataset& data, const std::vector<int>& rows, int k, uint64_t seed, int iterations) {
  const int dim = data.dim;
  const int n = static_cast<int>(rows.size());
  std::vector<float> centres(static_cast<size_t>(k) * dim, 0.0f);
  // Without rows the k centres come back as zeros, so the result still has k * dim values.
  if (k <= 0 || n == 0) return centres;
  plategen::Rng rng(seed);
  auto centre = [&](int c) { return &centres[static_cast<size_t>(c) * dim]; };
  // `row` is a position in `rows`, not in the dataset; the lambda translates it.
  auto set_centre = [&](int c, int row) {
    const uint8_t* x = data.row(rows[static_cast<size_t>(row)]);
    for (int d = 0; d < dim; ++d) centre(c)[d] = x[d];
  };
  // k-means++ start.
  std::vector<float> nearest(static_cast<size_t>(n), std::numeric_limits<float>::max());
  set_centre(0, rng.Below(n));
  for (int c = 1; c < k; ++c) {
    double total = 0;
    // `nearest` already holds the minimum over the earlier centres, so only the newest centre has
    // to be measured.
    for (int i = 0; i < n; ++i) {
      nearest[static_cast<size_t>(i)] =
          std::min(nearest[static_cast<size_t>(i)], Distance(centre(c - 1), data.row(rows[static_cast<size_t>(i)]), dim));
      total += nearest[static_cast<size_t>(i)];
    }
    // This uniform pick stands when every vector coincides with a centre (total 0), or when
    // rounding leaves r just above 0 after the last subtraction.
    int pick = rng.Below(n);
    if (total > 0) {
      // Picks a vector with a chance proportional to its squared distance. With distances 0, 9, 1
      // and r = 5, the running value goes 5, then -4, so index 1 is taken.
      double r = rng.Uniform() * total;
      for (int i = 0; i < n; ++i) {
        r -= nearest[static_cast<size_t>(i)];
        if (r <= 0) {
          pick = i;
          break;
        }
      }
    }
    set_centre(c, pick);
  }
  // Lloyd iterations.
  std::vector<int> assign(static_cast<size_t>(n), -1);
  std::vector<double> sums(static_cast<size_t>(k) * dim);
  std::vector<int> sizes(static_cast<size_t>(k));
  for (int it = 0; it < iterations; ++it) {
    bool changed = false;
    std::vector<float> dist(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const uint8_t* x = data.row(rows[static_cast<size_t>(i)]);
      int best = 0;
      float bd = std::numeric_limits<float>::max();
      for (int c = 0; c < k; ++c) {
        const float d = Distance(centre(c), x, dim);
        // The strict comparison leaves a tie with the lower centre, which keeps assignments from
        // flipping between equal centres.
        if (d < bd) {
          bd = d;
          best = c;
        }
      }
      dist[static_cast<size_t>(i)] = bd;
      if (assign[static_cast<size_t>(i)] != best) changed = true;
      assign[static_cast<size_t>(i)] = best;
    }
    // Unchanged assignments would only reproduce the same means. The first pass never stops here,
    // as every entry starts at -1.
    if (!changed && it > 0) break;
    std::fill(sums.begin(), sums.end(), 0.0);
    std::fill(sizes.begin(), sizes.end(), 0);
    for (int i = 0; i < n; ++i) {
      const int c = assign[static_cast<size_t>(i)];
      ++sizes[static_cast<size_t>(c)];
      const uint8_t* x = data.row(rows[static_cast<size_t>(i)]);
      for (int d = 0; d < dim; ++d) sums[static_cast<size_t>(c) * dim + d] += x[d];
    }
    for (int c = 0; c < k; ++c) {
      if (sizes[static_cast<size_t>(c)] == 0) {
        // An empty cluster restarts on the vector worst served.
        const int far = static_cast<int>(std::max_element(dist.begin(), dist.end()) - dist.begin());
        set_centre(c, far);
        // Zeroed so that a second empty cluster in the same pass takes another vector: with
        // distances 4, 9, 1 the first restarts on index 1 and the next on index 0.
        dist[static_cast<size_t>(far)] = 0;
        continue;
      }
      for (int d = 0; d < dim; ++d)
        centre(c)[d] = static_cast<float>(sums[static_cast<size_t>(c) * dim + d] / sizes[static_cast<size_t>(c)]);
    }
  }
  return centres;
}

// Mean squared distance of the rows from their own mean, summed over the dimensions.
// One-dimensional values 2 and 6 have mean 4 and spread (4 + 4) / 2 = 4.
double Spread(const Dataset& data, const std::vector<int>& rows) {
  if (rows.empty()) return 0;
  const int dim = data.dim;
  std::vector<double> mean(static_cast<size_t>(dim), 0.0);
  for (int r : rows)
    for (int d = 0; d < dim; ++d) mean[static_cast<size_t>(d)] += data.row(r)[d];
  for (auto& m : mean) m /= static_cast<double>(rows.size());
  double s = 0;
  for (int r : rows)
    for (int d = 0; d < dim; ++d) {
      const double v = data.row(r)[d] - mean[static_cast<size_t>(d)];
      s += v * v;
    }
  return s / static_cast<double>(rows.size());
}

// An index stays -1 when the set holds no prototype of that kind; the LVQ step skips such a
// vector. The distances are squared.
struct Nearest {
  int same = -1;   // nearest prototype of the vector's label
  int other = -1;  // nearest prototype of another label
  float d_same = 0;
  float d_other = 0;
};

// Keeps both minima in a single pass; ties go to the lower prototype index.
Nearest FindNearest(const std::vector<float>& protos, const std::string& labels, int dim, const uint8_t* x, char label) {
  Nearest n;
  n.d_same = n.d_other = std::numeric_limits<float>::max();
  for (int p = 0; p < static_cast<int>(labels.size()); ++p) {
    const float d = Distance(&protos[static_cast<size_t>(p) * dim], x, dim);
    if (labels[static_cast<size_t>(p)] == label) {
      if (d < n.d_same) {
        n.d_same = d;
        n.same = p;
      }
    } else if (d < n.d_other) {
      n.d_other = d;
      n.other = p;
    }
  }
  return n;
}

// Rounds to the nearest byte, so 127.6 becomes 128. The bounds are long because std::clamp needs
// them in the type std::lround returns.
PrototypeSet Quantise(const std::vector<float>& protos, const std::string& labels, int dim) {
  PrototypeSet s;
  s.dim = dim;
  s.labels = labels;
  s.values.resize(protos.size());
  for (size_t i = 0; i < protos.size(); ++i)
    s.values[i] = static_cast<uint8_t>(std::clamp(std::lround(protos[i]), 0L, 255L));
  return s;
}

}  // namespace

// Starts from proportional shares rounded down, then corrects the sum. For 60, 30 and 10 vectors
// and a count of 8, the raw shares 4.8, 2.4 and 0.8 become 4, 2 and 1, and the eighth prototype
// goes to the label with the widest spread per prototype.
std::vector<int> ShareOutPrototypes(const Dataset& data, const std::string& alphabet, int count,
                                    const std::string& weighted_labels, double weight) {
  const size_t L = alphabet.size();
  std::vector<std::vector<int>> rows(L);
  for (int i = 0; i < data.size(); ++i) {
    const size_t l = alphabet.find(data.labels[static_cast<size_t>(i)]);
    // Vectors whose label is outside the alphabet take no part in the shares.
    if (l != std::string::npos) rows[l].push_back(i);
  }
  // The vectors a label counts with when the prototypes are shared out.
  std::vector<double> counted(L, 0.0);
  for (size_t l = 0; l < L; ++l) {
    counted[l] = static_cast<double>(rows[l].size());
    // Only the proportion is discounted: 300 vectors at weight 3 count as 100, while the cap below
    // still uses all 300.
    if (weight > 1.0 && weighted_labels.find(alphabet[l]) != std::string::npos) counted[l] /= weight;
  }
  std::vector<int> share(L, 0);
  int present = 0;
  double total = 0;
  for (size_t l = 0; l < L; ++l)
    if (!rows[l].empty()) {
      ++present;
      total += counted[l];
    }
  // Also keeps the division by `total` below from meeting zero.
  if (present == 0 || count <= 0) return share;
  std::vector<size_t> order(L);
  std::iota(order.begin(), order.end(), 0);
  if (count < present) {
    // Too few prototypes for every label: the labels with the most vectors get one.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return counted[a] > counted[b]; });
    for (int i = 0; i < count; ++i) share[order[static_cast<size_t>(i)]] = 1;
    return share;
  }
  int given = 0;
  for (size_t l = 0; l < L; ++l) {
    if (rows[l].empty()) continue;
    const int s = std::max(1, static_cast<int>(static_cast<double>(count) * counted[l] / total));
    share[l] = std::min(s, static_cast<int>(rows[l].size()));
    given += share[l];
  }
  // The rest (or the excess) by spread: the widest labels gain first and lose last.
  std::vector<double> spread(L, 0.0);
  // Dividing by the share ranks a label by how much spread each of its prototypes has to cover.
  // The order is fixed here and not recomputed as shares change.
  for (size_t l = 0; l < L; ++l) spread[l] = Spread(data, rows[l]) / std::max(1, share[l]);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return spread[a] > spread[b]; });
  // The minimum of one can overshoot: 98, 1 and 1 vectors with a count of 3 give 2, 1 and 1. The
  // loop takes the extra one from the first label, since no share drops below 1.
  while (given > count) {
    bool moved = false;
    for (auto it = order.rbegin(); it != order.rend() && given > count; ++it)
      if (share[*it] > 1) {
        --share[*it];
        --given;
        moved = true;
      }
    if (!moved) break;
  }
  // Hands out one prototype per label and round. When every label has as many prototypes as
  // vectors, nothing moves and the shares sum to less than `count`.
  while (given < count) {
    bool moved = false;
    for (size_t l : order)
      if (given < count && share[l] < static_cast<int>(rows[l].size())) {
        ++share[l];
        ++given;
        moved = true;
      }
    if (!moved) break;
  }
  return share;
}

PrototypeSet ChoosePrototypes(const Dataset& train, const std::string& alphabet, int count, const TrainOptions& o) {
  const int dim = train.dim;
  const std::vector<int> share = ShareOutPrototypes(train, alphabet, count, o.weighted_labels, o.weight);
  std::vector<std::vector<int>> rows(alphabet.size());
  for (int i = 0; i < train.size(); ++i) {
    const size_t l = alphabet.find(train.labels[static_cast<size_t>(i)]);
    if (l != std::string::npos) rows[l].push_back(i);
  }
  // k-means per label, labels in parallel.
  std::vector<std::vector<float>> centres(alphabet.size());
  // Each label writes only its own slot. Its seed comes from the label character, not from its
  // position or the thread; the unsigned cast keeps a negative char from sign-extending into a
  // different seed.
  ParallelFor(static_cast<int>(alphabet.size()), o.threads, [&](int l) {
    centres[static_cast<size_t>(l)] =
        KMeans(train, rows[static_cast<size_t>(l)], share[static_cast<size_t>(l)],
               plategen::DeriveSeed(o.seed, {static_cast<uint64_t>(static_cast<unsigned char>(alphabet[static_cast<size_t>(l)]))}),
               o.kmeans_iterations);
  });
  std::vector<float> protos;
  std::string labels;
  for (size_t l = 0; l < alphabet.size(); ++l) {
    protos.insert(protos.end(), centres[l].begin(), centres[l].end());
    labels.append(static_cast<size_t>(share[l]), alphabet[l]);
  }
  if (labels.empty()) return Quantise(protos, labels, dim);

  // Batch LVQ 2.1: keep the set that classifies the training vectors best.
  const int P = static_cast<int>(labels.size());
  const int N = train.size();
  // The k-means result is the first candidate, so the LVQ epochs cannot return a set that scores
  // lower on the training vectors.
  PrototypeSet best = Quantise(protos, labels, dim);
  double best_accuracy = NearestPrototypeAccuracy(best, train, o.threads);
  const double s = (1.0 - o.lvq_window) / (1.0 + o.lvq_window);
  const int chunks = 64;
  for (int epoch = 0; epoch < o.lvq_epochs; ++epoch) {
    // With a rate of 0.3 and 20 epochs this runs from 0.3 down to 0.015 in the last epoch.
    const double rate = o.lvq_rate * (1.0 - static_cast<double>(epoch) / o.lvq_epochs);
    std::vector<Nearest> nearest(static_cast<size_t>(N));
    ParallelFor(N, o.threads, [&](int i) {
      nearest[static_cast<size_t>(i)] = FindNearest(protos, labels, dim, train.row(i), train.labels[static_cast<size_t>(i)]);
    });
    // Updates summed in a fixed order, so the threads do not change the result.
    std::vector<std::vector<double>> delta(chunks, std::vector<double>());
    std::vector<std::vector<int>> hits(chunks, std::vector<int>());
    // Floating-point sums depend on the order of addition, so the rows are cut by N alone: for N =
    // 100, chunk 0 takes row 0 and chunk 1 rows 1 and 2. `protos` is only read here and changes in
    // the serial loop below.
    ParallelFor(chunks, o.threads, [&](int c) {
      auto& dl = delta[static_cast<size_t>(c)];
      auto& ht = hits[static_cast<size_t>(c)];
      dl.assign(static_cast<size_t>(P) * dim, 0.0);
      ht.assign(static_cast<size_t>(P), 0);
      for (int i = c * N / chunks; i < (c + 1) * N / chunks; ++i) {
        const Nearest& n = nearest[static_cast<size_t>(i)];
        if (n.same < 0 || n.other < 0) continue;
        const double ds = std::sqrt(n.d_same), dw = std::sqrt(n.d_other);
        // The smaller of the two ratios makes the test symmetric, so narrow wins count as well as
        // narrow losses. For a window of 0.25, s is 0.6: root distances 5 and 10 are skipped, 8
        // and 10 move both prototypes. The 1e-9 floor avoids dividing by zero.
        if (std::min(ds / std::max(dw, 1e-9), dw / std::max(ds, 1e-9)) <= s) continue;
        const uint8_t* x = train.row(i);
        for (int d = 0; d < dim; ++d) {
          dl[static_cast<size_t>(n.same) * dim + d] += x[d] - protos[static_cast<size_t>(n.same) * dim + d];
          dl[static_cast<size_t>(n.other) * dim + d] -= x[d] - protos[static_cast<size_t>(n.other) * dim + d];
        }
        ++ht[static_cast<size_t>(n.same)];
        ++ht[static_cast<size_t>(n.other)];
      }
    });
    for (int p = 0; p < P; ++p) {
      int h = 0;
      for (int c = 0; c < chunks; ++c) h += hits[static_cast<size_t>(c)][static_cast<size_t>(p)];
      // A prototype that no vector touched stays put, and the division by h below is avoided.
      if (h == 0) continue;
      for (int d = 0; d < dim; ++d) {
        double sum = 0;
        for (int c = 0; c < chunks; ++c) sum += delta[static_cast<size_t>(c)][static_cast<size_t>(p) * dim + d];
        float& v = protos[static_cast<size_t>(p) * dim + d];
        // Moves by the average pull, so a prototype with many hits does not jump further: 100 with
        // a sum of 40 over 4 hits at rate 0.3 becomes 103. The clamp stops repeated pushes from
        // leaving the byte range.
        v = static_cast<float>(std::clamp(v + rate * sum / h, 0.0, 255.0));
      }
    }
    const PrototypeSet candidate = Quantise(protos, labels, dim);
    const double accuracy = NearestPrototypeAccuracy(candidate, train, o.threads);
    // An equal score keeps the earlier set. The next epoch goes on from the current `protos`, not
    // from `best`.
    if (accuracy > best_accuracy) {
      best_accuracy = accuracy;
      best = candidate;
    }
  }
  return best;
}

double NearestPrototypeAccuracy(const PrototypeSet& set, const Dataset& data, int threads) {
  const int n = data.size();
  if (n == 0 || set.labels.empty()) return 0.0;
  // Bytes rather than std::vector<bool>, whose packed bits would make threads writing neighbouring
  // entries race.
  std::vector<uint8_t> right(static_cast<size_t>(n), 0);
  const int dim = set.dim;
  ParallelFor(n, threads, [&](int i) {
    const uint8_t* x = data.row(i);
    int64_t best = std::numeric_limits<int64_t>::max();
    char label = 0;
    for (size_t p = 0; p < set.labels.size(); ++p) {
      const uint8_t* q = &set.values[p * static_cast<size_t>(dim)];
      int64_t s = 0;
      for (int d = 0; d < dim; ++d) {
        const int v = static_cast<int>(q[d]) - x[d];
        s += v * v;
      }
      if (s < best) {
        best = s;
        label = set.labels[p];
      }
    }
    right[static_cast<size_t>(i)] = label == data.labels[static_cast<size_t>(i)];
  });
  return static_cast<double>(std::accumulate(right.begin(), right.end(), 0)) / n;
}

}  // namespace learn
