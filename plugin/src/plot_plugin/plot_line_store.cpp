#include "plot_plugin/plot_line_store.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <qwt/qwt_scale_map.h>

namespace tarnview {

namespace {
// The plot's tolerance is a single-precision constant widened to double.
const double kTolerance = static_cast<double>(0.0001f);
const double kInf = std::numeric_limits<double>::infinity();

bool Finite(double x, double y)
{
    return std::isfinite(x) && std::isfinite(y);
}
}  // namespace

PlotLineStore::PlotLineStore() = default;
PlotLineStore::~PlotLineStore() = default;

QPointF PlotLineStore::Point(size_t index) const
{
    const uint64_t seq = frontSeq + index;
    const Chunk& c = ChunkOf(seq);
    return QPointF(c.x[seq & (kChunk - 1)], c.y[seq & (kChunk - 1)]);
}

double PlotLineStore::X(size_t index) const
{
    return XAt(frontSeq + index);
}

double PlotLineStore::Y(size_t index) const
{
    return YAt(frontSeq + index);
}

double PlotLineStore::Stamp(size_t index) const
{
    return TAt(frontSeq + index);
}

double PlotLineStore::CountedGap(double from, double to)
{
    const double gap = to - from;
    // A backward jump is not part of the hour; a stamp that is no number adds nothing.
    if (gap < -kTolerance || !std::isfinite(gap)) {
        return 0.0;
    }
    return gap;
}

void PlotLineStore::Push(double x, double y, double t)
{
    const uint64_t seq = endSeq;
    if (chunks.empty()) {
        firstChunk = seq >> kChunkBits;
    }
    const size_t index = static_cast<size_t>((seq >> kChunkBits) - firstChunk);
    if (index == chunks.size()) {
        auto chunk = std::make_unique<Chunk>();
        std::fill(std::begin(chunk->minSmall), std::end(chunk->minSmall), kInf);
        std::fill(std::begin(chunk->maxSmall), std::end(chunk->maxSmall), -kInf);
        std::fill(std::begin(chunk->minLarge), std::end(chunk->minLarge), kInf);
        std::fill(std::begin(chunk->maxLarge), std::end(chunk->maxLarge), -kInf);
        chunk->minY = kInf;
        chunk->maxY = -kInf;
        chunk->minX = kInf;
        chunk->maxX = -kInf;
        chunks.push_back(std::move(chunk));
    }
    Chunk& c = *chunks[index];
    const uint64_t off = seq & (kChunk - 1);
    c.x[off] = x;
    c.y[off] = y;
    c.t[off] = t;
    if (Finite(x, y)) {
        const uint64_t s = off / kSmall;
        const uint64_t l = off / kLarge;
        c.minSmall[s] = std::min(c.minSmall[s], y);
        c.maxSmall[s] = std::max(c.maxSmall[s], y);
        c.minLarge[l] = std::min(c.minLarge[l], y);
        c.maxLarge[l] = std::max(c.maxLarge[l], y);
        c.minY = std::min(c.minY, y);
        c.maxY = std::max(c.maxY, y);
        c.minX = std::min(c.minX, x);
        c.maxX = std::max(c.maxX, x);
    } else {
        nonFinite.push_back(seq);
    }
    if (endSeq > frontSeq) {
        countedSpan += CountedGap(TAt(seq - 1), t);
        if (!(x >= XAt(seq - 1))) {
            monotoneX = false;
        }
    } else if (!std::isfinite(x)) {
        monotoneX = false;
    }
    ++endSeq;
}

void PlotLineStore::Append(const QVector<QPointF>& points, const QVector<double>& stamps)
{
    const int count = std::min(points.size(), stamps.size());
    for (int i = 0; i < count; ++i) {
        Push(points[i].x(), points[i].y(), stamps[i]);
    }
}

size_t PlotLineStore::TrimToRange(double range)
{
    if (Size() < 2 || !(countedSpan - range > kTolerance)) {
        return 0;
    }
    // The oldest sample i to keep is the last (walking forward) whose counted span up to
    // the newest still exceeds the range; the span of the gaps after it is
    // countedSpan - prefix.
    uint64_t i = frontSeq;
    double prefix = 0.0;
    double previous = TAt(i);
    while (i + 1 <= endSeq - 2) {
        const double next = TAt(i + 1);
        const double gap = CountedGap(previous, next);
        if (!((countedSpan - (prefix + gap)) - range > kTolerance)) {
            break;
        }
        prefix += gap;
        previous = next;
        ++i;
    }
    const size_t count = static_cast<size_t>(i - frontSeq);
    if (count == 0) {
        return 0;
    }
    frontSeq = i;
    countedSpan -= prefix;
    RefreshFrontChunk();
    return count;
}

size_t PlotLineStore::TrimToCap()
{
    if (Size() <= kMaxPoints) {
        return 0;
    }
    const size_t count = Size() - kMaxPoints;
    RemoveFront(count);
    return count;
}

void PlotLineStore::RemoveFront(size_t count)
{
    if (count >= Size()) {
        Clear();
        return;
    }
    double removed = 0.0;
    for (uint64_t s = frontSeq; s < frontSeq + count; ++s) {
        removed += CountedGap(TAt(s), TAt(s + 1));
    }
    frontSeq += count;
    countedSpan -= removed;
    RefreshFrontChunk();
}

void PlotLineStore::Clear()
{
    chunks.clear();
    nonFinite.clear();
    firstChunk = 0;
    frontSeq = 0;
    endSeq = 0;
    countedSpan = 0.0;
    monotoneX = true;
}

void PlotLineStore::RefreshFrontChunk()
{
    while (!nonFinite.empty() && nonFinite.front() < frontSeq) {
        nonFinite.pop_front();
    }
    while (!chunks.empty() && ((firstChunk + 1) << kChunkBits) <= frontSeq) {
        chunks.pop_front();
        ++firstChunk;
    }
    if (Empty()) {
        Clear();
        return;
    }
    Chunk& c = *chunks.front();
    const uint64_t stop = std::min(endSeq, (firstChunk + 1) << kChunkBits);
    // The block summaries of the trimmed part are left as they are: a range query from
    // the front only uses blocks that lie wholly behind it.
    double lo = kInf;
    double hi = -kInf;
    double loX = kInf;
    double hiX = -kInf;
    for (uint64_t s = frontSeq; s < stop; ++s) {
        const uint64_t off = s & (kChunk - 1);
        if (Finite(c.x[off], c.y[off])) {
            lo = std::min(lo, c.y[off]);
            hi = std::max(hi, c.y[off]);
            loX = std::min(loX, c.x[off]);
            hiX = std::max(hiX, c.x[off]);
        }
    }
    c.minY = lo;
    c.maxY = hi;
    c.minX = loX;
    c.maxX = hiX;
}

PlotLineStore::Bounds PlotLineStore::GetBounds() const
{
    Bounds b;
    double minX = kInf;
    double maxX = -kInf;
    double minY = kInf;
    double maxY = -kInf;
    for (const auto& c : chunks) {
        minX = std::min(minX, c->minX);
        maxX = std::max(maxX, c->maxX);
        minY = std::min(minY, c->minY);
        maxY = std::max(maxY, c->maxY);
    }
    if (minX <= maxX && minY <= maxY) {
        b.valid = true;
        b.minX = minX;
        b.maxX = maxX;
        b.minY = minY;
        b.maxY = maxY;
    }
    return b;
}

QRectF PlotLineStore::BoundingRect() const
{
    const Bounds b = GetBounds();
    if (!b.valid) {
        // What Qwt gives an empty series.
        return QRectF(1.0, 1.0, -2.0, -2.0);
    }
    return QRectF(b.minX, b.minY, b.maxX - b.minX, b.maxY - b.minY);
}

void PlotLineStore::YMinMax(uint64_t a, uint64_t b, double& lo, double& hi) const
{
    lo = kInf;
    hi = -kInf;
    while (a < b) {
        const Chunk& c = ChunkOf(a);
        const uint64_t chunkEnd = (a | (kChunk - 1)) + 1;
        const uint64_t stop = std::min(b, chunkEnd);
        if ((a & (kChunk - 1)) == 0 && stop == chunkEnd) {
            lo = std::min(lo, c.minY);
            hi = std::max(hi, c.maxY);
            a = stop;
            continue;
        }
        while (a < stop) {
            const uint64_t off = a & (kChunk - 1);
            if (off % kLarge == 0 && a + kLarge <= stop) {
                lo = std::min(lo, c.minLarge[off / kLarge]);
                hi = std::max(hi, c.maxLarge[off / kLarge]);
                a += kLarge;
            } else if (off % kSmall == 0 && a + kSmall <= stop) {
                lo = std::min(lo, c.minSmall[off / kSmall]);
                hi = std::max(hi, c.maxSmall[off / kSmall]);
                a += kSmall;
            } else {
                if (Finite(c.x[off], c.y[off])) {
                    lo = std::min(lo, c.y[off]);
                    hi = std::max(hi, c.y[off]);
                }
                ++a;
            }
        }
    }
}

uint64_t PlotLineStore::LowerBound(uint64_t a, uint64_t b, double x) const
{
    uint64_t count = b - a;
    while (count > 0) {
        const uint64_t step = count / 2;
        const uint64_t mid = a + step;
        if (XAt(mid) < x) {
            a = mid + 1;
            count -= step + 1;
        } else {
            count = step;
        }
    }
    return a;
}

int64_t PlotLineStore::NearestIndex(double x) const
{
    if (Empty() || !std::isfinite(x)) {
        return -1;
    }
    if (monotoneX && nonFinite.empty()) {
        const uint64_t right = LowerBound(frontSeq, endSeq, x);
        int64_t best = -1;
        double bestDistance = kInf;
        if (right > frontSeq) {
            // The first of the samples that share the X value left of x.
            const uint64_t left = LowerBound(frontSeq, right, XAt(right - 1));
            best = static_cast<int64_t>(left - frontSeq);
            bestDistance = x - XAt(left);
        }
        if (right < endSeq && XAt(right) - x < bestDistance) {
            best = static_cast<int64_t>(right - frontSeq);
        }
        return best;
    }
    int64_t best = -1;
    double bestDistance = kInf;
    for (uint64_t s = frontSeq; s < endSeq; ++s) {
        const Chunk& c = ChunkOf(s);
        const uint64_t off = s & (kChunk - 1);
        if (!Finite(c.x[off], c.y[off])) {
            continue;
        }
        const double d = std::fabs(c.x[off] - x);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int64_t>(s - frontSeq);
        }
    }
    return best;
}

std::vector<size_t> PlotLineStore::NonFiniteIndexes() const
{
    std::vector<size_t> out;
    out.reserve(nonFinite.size());
    for (uint64_t s : nonFinite) {
        out.push_back(static_cast<size_t>(s - frontSeq));
    }
    return out;
}

bool PlotLineStore::Decimate(const QwtScaleMap& xMap, const QwtScaleMap& yMap, double left, double right,
                             bool roundPoints, QVector<QPolygonF>& lines) const
{
    lines.clear();
    if (!monotoneX || xMap.transformation() != nullptr || yMap.transformation() != nullptr ||
        !(xMap.p2() > xMap.p1()) || !(xMap.s2() > xMap.s1()) || !(right > left)) {
        return false;
    }
    if (Empty()) {
        return true;
    }
    QPolygonF current;
    auto flush = [&]() {
        if (current.size() >= 2) {
            lines.push_back(current);
        }
        current.clear();
    };
    auto add = [&](double px, double y) {
        double py = yMap.transform(y);
        if (roundPoints) {
            px = std::round(px);
            py = std::round(py);
        }
        if (current.isEmpty() || current.last() != QPointF(px, py)) {
            current.append(QPointF(px, py));
        }
    };
    auto addSeq = [&](uint64_t s) {
        const double y = YAt(s);
        if (!std::isfinite(y)) {
            flush();
            return;
        }
        add(xMap.transform(XAt(s)), y);
    };
    auto hasNonFinite = [&](uint64_t a, uint64_t b) {
        auto it = std::lower_bound(nonFinite.begin(), nonFinite.end(), a);
        return it != nonFinite.end() && *it < b;
    };

    // A column is what the painter puts into one pixel: with rounded points the samples
    // that round to the same x, [c - 0.5, c + 0.5); otherwise [c, c + 1).
    const double shift = roundPoints ? 0.5 : 0.0;
    const double first = std::floor(left);
    const double last = std::ceil(right) + 1.0;
    uint64_t lo = LowerBound(frontSeq, endSeq, xMap.invTransform(first - shift));
    if (lo > frontSeq) {
        addSeq(lo - 1);
    }
    for (double column = first; column < last && lo < endSeq; column += 1.0) {
        const uint64_t hi = LowerBound(lo, endSeq, xMap.invTransform(column + 1.0 - shift));
        if (hi - lo <= 4 || hasNonFinite(lo, hi)) {
            for (uint64_t s = lo; s < hi; ++s) {
                addSeq(s);
            }
        } else {
            double minY = 0.0;
            double maxY = 0.0;
            YMinMax(lo, hi, minY, maxY);
            const double firstY = YAt(lo);
            const double lastY = YAt(hi - 1);
            const double firstX = xMap.transform(XAt(lo));
            const double lastX = xMap.transform(XAt(hi - 1));
            const double middle = (firstX + lastX) / 2.0;
            add(firstX, firstY);
            // The nearer extreme first, so the column's strokes stay inside its span.
            if (std::fabs(firstY - maxY) < std::fabs(firstY - minY)) {
                add(middle, maxY);
                add(middle, minY);
            } else {
                add(middle, minY);
                add(middle, maxY);
            }
            add(lastX, lastY);
        }
        lo = hi;
    }
    if (lo < endSeq) {
        addSeq(lo);
    }
    flush();
    return true;
}

PlotSeriesData::PlotSeriesData(std::shared_ptr<const PlotLineStore> store) : store(std::move(store)) {}

size_t PlotSeriesData::size() const
{
    return store->Size();
}

QPointF PlotSeriesData::sample(size_t i) const
{
    return store->Point(i);
}

QRectF PlotSeriesData::boundingRect() const
{
    return store->BoundingRect();
}

}  // namespace tarnview
