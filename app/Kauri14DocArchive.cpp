// The saved form of a CKauri14Doc (.kri): a version tag, the document's settings, the transfer
// records of the transfer kinds, the map's element lists when they are kept, and the result;
// after them, for a map, the fit of its window.
// The writer writes the newest form (-1239, -1240 for a failed run, -1241 for transfers validated by
// jackknife); the reader takes the eight versions -1234 to -1241. Every count and index read is checked against what the rest of the
// file can hold before anything is allocated for it, so a damaged file is refused, never read
// past its end.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/Kauri14.h"
#include "app/Kauri14Doc.h"
#include "platform/Archive.h"

namespace kauri {
namespace {

constexpr std::int32_t kTagBase = -1234;          // no DataFormat, objects named "1" to "n"
[[maybe_unused]] constexpr std::int32_t kTagNames = -1235;  // DataFormat and object names
constexpr std::int32_t kTagNamesFailed = -1236;   // the -1235 form without result
constexpr std::int32_t kTagDisplay = -1237;       // display block, transfers, element lists
constexpr std::int32_t kTagDisplayFailed = -1238; // the -1237 form without result
constexpr std::int32_t kTagNewest = -1239;        // complete-transfer options, trees, links
constexpr std::int32_t kTagNewestFailed = -1240;  // the -1239 form without result
// The -1239 form of a transfer document validated by jackknife: its supports and gene-branch
// scores are stored as a bootstrap-validated one's are. Files of the earlier tags never carry them
// for a jackknife, so they read as before.
constexpr std::int32_t kTagJackknife = -1241;

// After the document, in the files of the newest tags, the fit of the map's window (a reader
// that knows nothing of it stops before it): this mark, the client size (2 int32), the fit scale
// (double), the edited flag (int32), the window's flags (int32, below), then the labels the fit
// saw away from their places: a count (int32) and for each its id, dx and dy (3 int32).
constexpr std::uint32_t kWindowFitMark = 0x5449464B;  // "KFIT"
enum WindowFitFlag : std::int32_t {
  kFitFirstPaint = 1,
  kFitRefitRequested = 2,
  kFitRefitPending = 4,
  kFitRefitOnSize = 8,
  kFitByExtent = 16,
  kFitAllFlags = 31,
};

// A stored name longer than this is taken as damage; a shorter one is kept whole, so that the
// 20-character names of sequence files survive a save and a reopening.
constexpr std::size_t kMaxStoredNameLength = 50;

// Bytes of one transfer record before its optional parts: 4 int32 and 8 double, and in the
// newest form the repeated shown-transfer index.
constexpr std::size_t kRecordBytes = 4 * 4 + 8 * 8;

bool IsTransferKind(int kind) {
  return kind == kKindPartialTransferReport || kind == kKindTransferMap || kind == kKindCompleteTransferReport;
}

bool IsOddKind(int kind) { return kind % 2 == 1 && kind >= kKindTreeReport && kind <= kKindCompleteTransferReport; }

[[noreturn]] void Refuse(const Archive& ar, const std::string& what) { throw ArchiveError(what, ar.Position()); }

// Refuses `count` items of `bytesEach` bytes that the rest of the file cannot hold.
void NeedRoom(const Archive& ar, long long count, std::size_t bytesEach, const char* what) {
  const std::size_t size = ar.Bytes().size();
  const std::size_t left = size - std::min(ar.Position(), size);
  if (count < 0 || static_cast<unsigned long long>(count) > left / bytesEach) {
    Refuse(ar, std::string("The file cannot hold ") + std::to_string(count) + " " + what);
  }
}

// --- Storing ---

void WriteInts(Archive& ar, const std::vector<std::int32_t>* values, long long count, std::size_t from = 0) {
  for (long long i = 0; i < count; ++i) {
    const std::size_t at = from + static_cast<std::size_t>(i);
    ar.WriteInt32(values != nullptr && at < values->size() ? (*values)[at] : 0);
  }
}

void WriteDoubles(Archive& ar, const std::vector<double>* values, long long count, std::size_t from = 0) {
  for (long long i = 0; i < count; ++i) {
    const std::size_t at = from + static_cast<std::size_t>(i);
    ar.WriteDouble(values != nullptr && at < values->size() ? (*values)[at] : 0.0);
  }
}

// Record r of the document, or an empty record where the document holds none.
const TransferRecord& RecordOf(const CKauri14Doc& d, long long r) {
  static const TransferRecord kEmpty;
  if (!d.m_pTransfers || r < 0 || static_cast<std::size_t>(r) >= d.m_pTransfers->size()) return kEmpty;
  return (*d.m_pTransfers)[static_cast<std::size_t>(r)];
}

void WriteTree(Archive& ar, const TransferRecord& t, int n) {
  WriteInts(ar, &t.treeVertices, 4LL * n - 3);
  WriteDoubles(ar, &t.treeLengths, 2LL * n - 3);
}

// Whether the document's transfers carry supports in the stored form of `tag`.
bool StoresSupports(const CKauri14Doc& d, std::int32_t tag) {
  return d.m_nHgtValidation == 1 || (tag == kTagJackknife && d.m_nHgtValidation == 2);
}

std::int32_t StoredTag(const CKauri14Doc& d) {
  if (d.m_nStatus == -1) return kTagNewestFailed;
  return IsTransferKind(d.m_nKind) && d.m_nHgtValidation == 2 ? kTagJackknife : kTagNewest;
}

void StoreTransfers(const CKauri14Doc& d, Archive& ar, std::int32_t tag) {
  const int K = d.m_nK, n = d.m_nObjects;
  ar.WriteInt32(K);
  ar.WriteInt32(d.m_nRootEdgeA);
  ar.WriteInt32(d.m_nRootEdgeB);
  ar.WriteString(d.m_strOptimizationLevel);
  for (int r = 0; r < K; ++r) {
    const TransferRecord& t = RecordOf(d, r);
    for (std::int32_t v : {t.edgeA1, t.edgeA2, t.edgeB1, t.edgeB2}) ar.WriteInt32(v);
    for (double v : {t.leastSquares, t.criterion, t.attachA, t.lengthA, t.attachB, t.lengthB, t.relativeA, t.relativeB}) {
      ar.WriteDouble(v);
    }
    ar.WriteInt32(d.m_nShownTransfer);
    if (r == d.m_nShownTransfer) WriteTree(ar, t, n);
    if (d.m_bRootInGene == 1 && r + 1 == d.m_nShownTransfer) WriteTree(ar, RecordOf(d, r + 1), n);
  }
  if (StoresSupports(d, tag)) {
    const TransferRecord& found = RecordOf(d, d.m_nTransfersFound);
    if (d.m_bRootInGene == 0) WriteTree(ar, found, n);
    WriteDoubles(ar, &found.geneBootstrap, 2LL * n - 3);
    for (int r = 1; r <= K; ++r) ar.WriteInt32(RecordOf(d, r).support);
  }
  for (int r = 1; r <= K; ++r) ar.WriteInt32(RecordOf(d, r).movedVertex);
}

void StoreWithoutResult(const CKauri14Doc& d, Archive& ar) {
  ar.WriteString(d.m_strInputFile);
  ar.WriteString(d.m_strWeightFile);
  ar.WriteInt32(d.m_nWeightMode);
  ar.WriteDouble(d.m_dExponentP);
  ar.WriteInt32(d.m_nMethod);
  ar.WriteInt32(d.m_nMwOption);
}

void StoreResult(const CKauri14Doc& d, Archive& ar) {
  const int n = d.m_nObjects, E = d.m_nEdges;
  ar.WriteInt32(d.m_nValidation);
  if (d.m_nValidation != 0) {
    ar.WriteInt32(d.m_nReplicates);
    std::vector<std::int32_t> supports;
    if (d.m_pSupports) supports.assign(d.m_pSupports->begin(), d.m_pSupports->end());
    WriteInts(ar, &supports, E, 1);
  }
  const std::vector<std::int32_t>* vertices = d.m_pEdgeVertices.get();
  const std::vector<double>* lengths = d.m_pEdgeLengths.get();
  for (int k = 1; k <= E; ++k) {
    WriteInts(ar, vertices, 2, 2 * static_cast<std::size_t>(k) - 2);
    WriteDoubles(ar, lengths, 1, static_cast<std::size_t>(k) - 1);
  }
  if (IsOddKind(d.m_nKind)) {
    StoreWithoutResult(d, ar);
    for (double v : {d.m_stats.leastSquares, d.m_stats.meanDeviation, d.m_stats.maxDeviation, d.m_stats.totalLength}) {
      ar.WriteDouble(v);
    }
    ar.WriteString(d.m_strOutputChoice);
    const long long packed = static_cast<long long>(n) * (n - 1) / 2 + 1;
    if (d.m_pTreeDistances) {
      WriteDoubles(ar, &*d.m_pTreeDistances, packed);
    } else {
      // A result without its tree distances still says how many objects they are of.
      const std::vector<double> empty{static_cast<double>(n)};
      WriteDoubles(ar, &empty, packed);
    }
  }
  if (d.m_nKind == kKindReticulogramReport) {
    const std::vector<double>* ls = d.m_pReticulationLS ? &*d.m_pReticulationLS : nullptr;
    const std::vector<double>* q = d.m_pReticulationQ ? &*d.m_pReticulationQ : nullptr;
    for (long long k = 0; k <= static_cast<long long>(E) - 2LL * n + 3; ++k) {
      WriteDoubles(ar, ls, 1, static_cast<std::size_t>(k));
      WriteDoubles(ar, q, 1, static_cast<std::size_t>(k));
    }
  }
  ar.WriteInt32(d.m_nDataFormat);
  for (int i = 1; i <= n; ++i) {
    const std::size_t at = static_cast<std::size_t>(i) - 1;
    ar.WriteString(d.m_pNames && at < d.m_pNames->size() ? (*d.m_pNames)[at] : std::to_string(i));
  }
}

void StoreWindowFit(Archive& ar, const MapWindowFit& fit) {
  ar.WriteUInt32(kWindowFitMark);
  ar.WriteInt32(fit.client.cx);
  ar.WriteInt32(fit.client.cy);
  ar.WriteDouble(fit.scale);
  ar.WriteInt32(fit.edited ? 1 : 0);
  ar.WriteInt32((fit.firstPaint ? kFitFirstPaint : 0) | (fit.refitRequested ? kFitRefitRequested : 0) |
                (fit.refitPending ? kFitRefitPending : 0) | (fit.refitOnSize ? kFitRefitOnSize : 0) |
                (fit.fitByExtent ? kFitByExtent : 0));
  ar.WriteInt32(static_cast<std::int32_t>(fit.fittedLabels.size()));
  for (const auto& [id, away] : fit.fittedLabels) {
    ar.WriteInt32(id);
    ar.WriteInt32(away.cx);
    ar.WriteInt32(away.cy);
  }
}

void Store(CKauri14Doc& d, Archive& ar) {
  const bool failed = d.m_nStatus == -1;
  const std::int32_t tag = StoredTag(d);
  ar.WriteInt32(tag);
  ar.WriteInt32(d.m_nKind);
  ar.WriteByte(static_cast<std::uint8_t>(d.m_cMapKind));
  ar.WriteByte(static_cast<std::uint8_t>(d.m_cInternalLabels));
  ar.WriteByte(static_cast<std::uint8_t>(d.m_cProportional));
  ar.WriteInt32(d.m_bLeafNames != 0 ? 1 : 0);
  ar.WriteInt32(d.m_nRunMode);
  ar.WriteInt32(d.m_nObjects);
  ar.WriteInt32(d.m_nEdges);
  ar.WriteInt32(d.m_nRoot);
  ar.WriteUInt32(static_cast<std::uint32_t>(d.m_nEdgeColor));
  ar.WriteUInt32(static_cast<std::uint32_t>(d.m_nObjectColor));
  ar.WriteUInt32(static_cast<std::uint32_t>(d.m_nReticulationColor));
  for (int v : {d.m_nHgtCriterion, d.m_nHgtScenario, d.m_bRootInSpecies, d.m_bRootInGene, d.m_bSubtreeConstraint,
                d.m_nHgtValidation, d.m_nHgtReplicates, d.m_nTransfersFound}) {
    ar.WriteInt32(v);
  }
  ar.WriteInt32(d.m_bElementsStored);
  ar.WriteInt32(d.m_bNewLayout);
  ar.WriteInt32(d.m_ptLayoutSize.x);
  ar.WriteInt32(d.m_ptLayoutSize.y);
  ar.WriteDouble(d.m_dZoom);
  if (IsTransferKind(d.m_nKind)) StoreTransfers(d, ar, tag);
  if (d.m_bElementsStored != 0) d.Elements().StoreLists(ar);
  if (failed) {
    StoreWithoutResult(d, ar);
  } else {
    StoreResult(d, ar);
  }
  if (const std::optional<MapWindowFit> fit = d.WindowFitToSave()) StoreWindowFit(ar, *fit);
}

// --- Loading ---

std::vector<std::int32_t> ReadInts(Archive& ar, long long count, std::size_t room, std::size_t from = 0) {
  NeedRoom(ar, count, 4, "integers");
  std::vector<std::int32_t> values(std::max(room, from + static_cast<std::size_t>(count)), 0);
  for (long long i = 0; i < count; ++i) values[from + static_cast<std::size_t>(i)] = ar.ReadInt32();
  return values;
}

std::vector<double> ReadDoubles(Archive& ar, long long count, std::size_t room) {
  NeedRoom(ar, count, 8, "numbers");
  std::vector<double> values(std::max(room, static_cast<std::size_t>(count)), 0.0);
  for (long long i = 0; i < count; ++i) values[static_cast<std::size_t>(i)] = ar.ReadDouble();
  return values;
}

// A record's tree after its transfer: 4n - 3 vertices and 2n - 3 lengths, in arrays with room
// for 4n + 3 and 2n + 3 as a run makes them.
void ReadTree(Archive& ar, TransferRecord& t, int n) {
  if (n < 2) Refuse(ar, "A transfer tree of " + std::to_string(n) + " objects");
  NeedRoom(ar, 1, (4 * static_cast<std::size_t>(n) - 3) * 4 + (2 * static_cast<std::size_t>(n) - 3) * 8, "trees");
  t.treeVertices = ReadInts(ar, 4LL * n - 3, 4 * static_cast<std::size_t>(n) + 3);
  t.treeLengths = ReadDoubles(ar, 2LL * n - 3, 2 * static_cast<std::size_t>(n) + 3);
}

void LoadTransfers(CKauri14Doc& d, Archive& ar, bool newest, std::int32_t tag) {
  const int n = d.m_nObjects;
  const std::int32_t K = ar.ReadInt32();
  NeedRoom(ar, K, kRecordBytes, "transfer records");
  d.m_nK = K;
  d.m_nRootEdgeA = ar.ReadInt32();
  d.m_nRootEdgeB = ar.ReadInt32();
  d.m_strOptimizationLevel = ar.ReadString();
  auto records = std::make_shared<std::vector<TransferRecord>>(static_cast<std::size_t>(K) + 1);
  for (int r = 0; r < K; ++r) {
    TransferRecord& t = (*records)[static_cast<std::size_t>(r)];
    for (std::int32_t* v : {&t.edgeA1, &t.edgeA2, &t.edgeB1, &t.edgeB2}) *v = ar.ReadInt32();
    for (double* v : {&t.leastSquares, &t.criterion, &t.attachA, &t.lengthA, &t.attachB, &t.lengthB, &t.relativeA,
                      &t.relativeB}) {
      *v = ar.ReadDouble();
    }
    if (!newest) continue;
    const std::int32_t shown = ar.ReadInt32();
    if (shown < -1 || shown > K) Refuse(ar, "A shown transfer " + std::to_string(shown) + " of " + std::to_string(K));
    d.m_nShownTransfer = shown;
    if (r == shown) ReadTree(ar, t, n);
    if (d.m_bRootInGene == 1 && r + 1 == shown) ReadTree(ar, (*records)[static_cast<std::size_t>(r) + 1], n);
  }
  if (newest) {
    if (StoresSupports(d, tag)) {
      const int found = d.m_nTransfersFound;
      if (found < 0 || found > K) Refuse(ar, "Transfers found " + std::to_string(found) + " of " + std::to_string(K));
      TransferRecord& f = (*records)[static_cast<std::size_t>(found)];
      if (d.m_bRootInGene == 0) ReadTree(ar, f, n);
      if (n < 2) Refuse(ar, "Bootstrap scores of " + std::to_string(n) + " objects");
      f.geneBootstrap = ReadDoubles(ar, 2LL * n - 3, 0);
      NeedRoom(ar, K, 4, "supports");
      for (int r = 1; r <= K; ++r) (*records)[static_cast<std::size_t>(r)].support = ar.ReadInt32();
    }
    NeedRoom(ar, K, 4, "moved vertices");
    for (int r = 1; r <= K; ++r) (*records)[static_cast<std::size_t>(r)].movedVertex = ar.ReadInt32();
  }
  d.m_pTransfers = std::move(records);
}

void LoadWithoutResult(CKauri14Doc& d, Archive& ar) {
  d.m_strInputFile = ar.ReadString();
  d.m_strWeightFile = ar.ReadString();
  d.m_nWeightMode = ar.ReadInt32();
  d.m_dExponentP = ar.ReadDouble();
  d.m_nMethod = ar.ReadInt32();
  d.m_nMwOption = ar.ReadInt32();
}

void LoadResult(CKauri14Doc& d, Archive& ar, std::int32_t tag) {
  const int n = d.m_nObjects, E = d.m_nEdges;
  if (n < 2 || static_cast<long long>(E) < 2LL * n - 3) {
    Refuse(ar, std::to_string(E) + " edges for " + std::to_string(n) + " objects");
  }
  d.m_nValidation = 0;
  d.m_nReplicates = 0;
  d.m_pSupports.reset();
  if (tag == kTagNewest || tag == kTagJackknife) {
    d.m_nValidation = ar.ReadInt32();
    if (d.m_nValidation != 0) {
      d.m_nReplicates = ar.ReadInt32();
      // Indexed from 1 by edge.
      d.m_pSupports = std::make_shared<const std::vector<int>>(ReadInts(ar, E, 0, 1));
    }
  }
  NeedRoom(ar, E, 16, "edges");
  auto vertices = std::make_shared<std::vector<std::int32_t>>(2 * static_cast<std::size_t>(E), 0);
  auto lengths = std::make_shared<std::vector<double>>(static_cast<std::size_t>(E), 0.0);
  for (std::size_t k = 1; k <= static_cast<std::size_t>(E); ++k) {
    (*vertices)[2 * k - 2] = ar.ReadInt32();
    (*vertices)[2 * k - 1] = ar.ReadInt32();
    (*lengths)[k - 1] = ar.ReadDouble();
  }
  d.m_pEdgeVertices = std::move(vertices);
  d.m_pEdgeLengths = std::move(lengths);

  d.m_pTreeDistances.reset();
  d.m_pReticulationLS.reset();
  d.m_pReticulationQ.reset();
  if (IsOddKind(d.m_nKind)) {
    LoadWithoutResult(d, ar);
    d.m_stats.leastSquares = ar.ReadDouble();
    d.m_stats.meanDeviation = ar.ReadDouble();
    d.m_stats.maxDeviation = ar.ReadDouble();
    d.m_stats.totalLength = ar.ReadDouble();
    d.m_strOutputChoice = ar.ReadString();
    d.m_pTreeDistances = ReadDoubles(ar, static_cast<long long>(n) * (n - 1) / 2 + 1, 0);
  }
  if (d.m_nKind == kKindReticulogramReport) {
    const long long steps = static_cast<long long>(E) - 2LL * n + 4;
    NeedRoom(ar, steps, 16, "reticulation steps");
    std::vector<double> ls(static_cast<std::size_t>(steps), 0.0), q(ls.size(), 0.0);
    for (std::size_t k = 0; k < ls.size(); ++k) {
      ls[k] = ar.ReadDouble();
      q[k] = ar.ReadDouble();
    }
    d.m_pReticulationLS = std::move(ls);
    d.m_pReticulationQ = std::move(q);
  }
  d.m_nDataFormat = tag == kTagBase ? 0 : ar.ReadInt32();

  auto names = std::make_shared<ObjectNames>();
  if (tag != kTagBase && d.m_nDataFormat >= kNamesLowerTriangle) {
    NeedRoom(ar, n, 1, "names");
    names->reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      std::string name = ar.ReadString();
      if (name.size() > kMaxStoredNameLength) Refuse(ar, "A name of " + std::to_string(name.size()) + " characters");
      names->push_back(std::move(name));
    }
  } else {
    names->reserve(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) names->push_back(std::to_string(i));
  }
  d.m_pNames = std::move(names);
}

// The fit of the map's window that may follow the document, after the names of its
// `unreadNames` objects that the writer writes even where the reader does not take them; none
// when the file ends before it. A file that goes on after the document holds the whole of it.
std::optional<MapWindowFit> LoadWindowFit(Archive& ar, int unreadNames) {
  for (int i = 0; i < unreadNames && !ar.AtEnd(); ++i) (void)ar.ReadString();
  if (ar.AtEnd()) return std::nullopt;
  if (ar.ReadUInt32() != kWindowFitMark) Refuse(ar, "Bytes after the document");
  MapWindowFit fit;
  fit.client.cx = ar.ReadInt32();
  fit.client.cy = ar.ReadInt32();
  if (fit.client.cx <= 0 || fit.client.cy <= 0) Refuse(ar, "A window of no size");
  fit.scale = ar.ReadDouble();
  if (!std::isfinite(fit.scale) || !(fit.scale > 0.0)) Refuse(ar, "A fit scale that is no positive number");
  const std::int32_t edited = ar.ReadInt32();
  const std::int32_t flags = ar.ReadInt32();
  if ((edited != 0 && edited != 1) || (flags & ~kFitAllFlags) != 0) Refuse(ar, "Window flags");
  fit.edited = edited == 1;
  fit.firstPaint = (flags & kFitFirstPaint) != 0;
  fit.refitRequested = (flags & kFitRefitRequested) != 0;
  fit.refitPending = (flags & kFitRefitPending) != 0;
  fit.refitOnSize = (flags & kFitRefitOnSize) != 0;
  fit.fitByExtent = (flags & kFitByExtent) != 0;
  const std::int32_t labels = ar.ReadInt32();
  NeedRoom(ar, labels, 12, "label places");
  fit.fittedLabels.reserve(static_cast<std::size_t>(labels));
  for (std::int32_t i = 0; i < labels; ++i) {
    const std::int32_t id = ar.ReadInt32();
    const std::int32_t dx = ar.ReadInt32();
    const std::int32_t dy = ar.ReadInt32();
    for (const std::int32_t away : {dx, dy}) {
      if (away < -kMaxFittedLabelAway || away > kMaxFittedLabelAway) Refuse(ar, "A label place out of range");
    }
    fit.fittedLabels.emplace_back(id, Size{dx, dy});
  }
  if (!ar.AtEnd()) Refuse(ar, "Bytes after the window's fit");
  return fit;
}

void Load(CKauri14Doc& d, Archive& ar) {
  const std::int32_t tag = ar.ReadInt32();
  if (tag < kTagJackknife || tag > kTagBase) Refuse(ar, "Version tag " + std::to_string(tag));
  const bool withResult = tag != kTagNamesFailed && tag != kTagDisplayFailed && tag != kTagNewestFailed;
  const bool newest = tag == kTagNewest || tag == kTagNewestFailed || tag == kTagJackknife;
  const bool display = tag <= kTagDisplay;

  const std::int32_t kind = ar.ReadInt32();
  if (kind < kKindTreeReport || kind > kKindCompleteTransferReport) Refuse(ar, "Document kind " + std::to_string(kind));
  d.m_nKind = kind;
  const char mapKind = static_cast<char>(ar.ReadByte());
  if (mapKind != 'H' && mapKind != 'V' && mapKind != 'A' && mapKind != 'R') Refuse(ar, "Map kind");
  d.m_cMapKind = mapKind;
  d.m_cInternalLabels = static_cast<char>(ar.ReadByte());
  d.m_cProportional = static_cast<char>(ar.ReadByte());
  const std::int32_t leafNames = ar.ReadInt32();
  d.m_nRunMode = ar.ReadInt32();
  d.m_nEngineMode = d.m_nRunMode;
  d.m_nObjects = ar.ReadInt32();
  d.m_nEdges = ar.ReadInt32();
  d.m_nRoot = ar.ReadInt32();
  d.m_nEdgeColor = static_cast<int>(ar.ReadUInt32());
  d.m_nObjectColor = static_cast<int>(ar.ReadUInt32());
  d.m_nReticulationColor = static_cast<int>(ar.ReadUInt32());

  if (newest) {
    for (int* v : {&d.m_nHgtCriterion, &d.m_nHgtScenario, &d.m_bRootInSpecies, &d.m_bRootInGene,
                   &d.m_bSubtreeConstraint, &d.m_nHgtValidation, &d.m_nHgtReplicates, &d.m_nTransfersFound}) {
      *v = ar.ReadInt32();
    }
  } else {
    // Files from before the complete transfers: the values that every other command passes.
    d.m_nHgtCriterion = d.m_nHgtScenario = d.m_bRootInSpecies = d.m_bRootInGene = d.m_bSubtreeConstraint = -1;
    d.m_nHgtValidation = d.m_nHgtReplicates = d.m_nTransfersFound = 0;
  }
  d.m_nShownTransfer = -1;

  bool listsRead = false;
  if (display) {
    d.m_bElementsStored = ar.ReadInt32();
    d.m_bNewLayout = ar.ReadInt32();
    d.m_ptLayoutSize.x = ar.ReadInt32();
    d.m_ptLayoutSize.y = ar.ReadInt32();
    d.m_dZoom = ar.ReadDouble();
    if (!std::isfinite(d.m_dZoom)) Refuse(ar, "A zoom that is no number");
    if (IsTransferKind(kind)) LoadTransfers(d, ar, newest, tag);
    if (newest) {
      CKauri14Doc::SetLoadingLinks();
    } else {
      CKauri14Doc::ClearLoadingLinks();
    }
    if (d.m_bElementsStored != 0) {
      // Deletes every element and sets the id counter back to 0 before it reads.
      std::string error;
      if (!d.Elements().LoadLists(ar, error)) throw ArchiveError(error, ar.Position());
      listsRead = true;
    }
  }

  if (!withResult) {
    d.m_nStatus = -1;
    LoadWithoutResult(d, ar);
  } else {
    d.m_nStatus = 1;
    LoadResult(d, ar, tag);
    d.m_bLeafNames = leafNames != 0 ? 1 : 0;
  }
  // Linked once the whole file is read, so that the support labels of a validated tree find
  // their edges.
  if (listsRead) d.RelinkElements(2);
  // The elements a saved map brings back are the user's: a resize must not throw them away. The
  // window's fit, read and checked in any case, goes with them, as the writer writes one only for
  // such a map (its scale is the document's either way).
  const bool kept = listsRead && d.KeepsMapAsItStands();
  d.m_bMapEdited = kept ? 1 : 0;
  d.m_windowFit.reset();
  if (!newest) return;
  std::optional<MapWindowFit> fit =
      LoadWindowFit(ar, withResult && d.m_nDataFormat < kNamesLowerTriangle ? d.m_nObjects : 0);
  if (!fit) return;
  d.m_dFitScale = fit->scale;
  if (!kept) return;
  d.m_bMapEdited = fit->edited ? 1 : 0;
  d.m_windowFit = std::move(fit);
}

}  // namespace

void CKauri14Doc::ResetElementIds() { MapElements::ResetElementIds(); }

void CKauri14Doc::SetLoadingLinks() { MapElements::SetLoadingLinks(); }

void CKauri14Doc::ClearLoadingLinks() { MapElements::ClearLoadingLinks(); }

bool CKauri14Doc::Serialize(Archive& ar) {
  m_bRedrawPending = 0;
  if (ar.IsStoring()) {
    Store(*this, ar);
    return true;
  }
  try {
    Load(*this, ar);
    return true;
  } catch (const ArchiveError&) {
    m_app.GetUi().ShowMessage("Bad file format");
  } catch (const std::bad_alloc&) {
    m_app.GetUi().ShowMessage("Not enough memory to open this document");
  } catch (const std::length_error&) {
    m_app.GetUi().ShowMessage("Not enough memory to open this document");
  }
  return false;
}

}  // namespace kauri
