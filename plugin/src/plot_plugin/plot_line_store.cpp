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
        // A chunk trimmed off the front is used again: a line that keeps its hour then takes
        // no fresh memory, whose first touch costs page faults, once every 4096 samples.
        // Left uninitialised but for the summaries: every sample is written before it is read.
        std::unique_ptr<Chunk> chunk = spare != nullptr ? std::move(spare) : std::unique_ptr<Chunk>(new Chunk);
        std::fill(std::begin(chunk->small), std::end(chunk->small), YRange {kInf, -kInf});
        std::fill(std::begin(chunk->large), std::end(chunk->large), YRange {kInf, -kInf});
        chunks.push_back(std::move(chunk));
        extents.push_back(ChunkExtent {kInf, -kInf, kInf, -kInf});
    }
    Chunk& c = *chunks[index];
    const uint64_t off = seq & (kChunk - 1);
    c.x[off] = x;
    c.y[off] = y;
    c.t[off] = t;
    if (Finite(x, y)) {
        const uint64_t s = off / kSmall;
        const uint64_t l = off / kLarge;
        c.small[s].lo = std::min(c.small[s].lo, y);
        c.small[s].hi = std::max(c.small[s].hi, y);
        c.large[l].lo = std::min(c.large[l].lo, y);
        c.large[l].hi = std::max(c.large[l].hi, y);
        ChunkExtent& e = extents[index];
        e.minY = std::min(e.minY, y);
        e.maxY = std::max(e.maxY, y);
        e.minX = std::min(e.minX, x);
        e.maxX = std::max(e.maxX, x);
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
    extents.clear();
    spare.reset();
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
        spare = std::move(chunks.front());
        chunks.pop_front();
        extents.pop_front();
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
    if (monotoneX && (nonFinite.empty() || nonFinite.front() >= stop)) {
        // All finite and X never decreasing: X runs from the front sample to the chunk's
        // last, and the block summaries give Y without a scan of the chunk.
        double lowY = 0.0;
        double highY = 0.0;
        YMinMax(frontSeq, stop, lowY, highY, true);
        extents.front() = ChunkExtent {lowY, highY, XAt(frontSeq), XAt(stop - 1)};
        return;
    }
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
    extents.front() = ChunkExtent {lo, hi, loX, hiX};
}

PlotLineStore::Bounds PlotLineStore::GetBounds() const
{
    Bounds b;
    double minX = kInf;
    double maxX = -kInf;
    double minY = kInf;
    double maxY = -kInf;
    for (const ChunkExtent& e : extents) {
        minX = std::min(minX, e.minX);
        maxX = std::max(maxX, e.maxX);
        minY = std::min(minY, e.minY);
        maxY = std::max(maxY, e.maxY);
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

void PlotLineStore::YMinMax(uint64_t a, uint64_t b, double& lo, double& hi, bool allFinite) const
{
    // Kept in locals: the compiler cannot keep the references' targets in registers.
    double low = kInf;
    double high = -kInf;
    auto single = [&](const Chunk& c, uint64_t off) {
        const double y = c.y[off];
        if (allFinite || Finite(c.x[off], y)) {
            low = std::min(low, y);
            high = std::max(high, y);
        }
    };
    auto block = [&](const YRange& r) {
        low = std::min(low, r.lo);
        high = std::max(high, r.hi);
    };
    while (a < b) {
        const Chunk& c = ChunkOf(a);
        const uint64_t base = a & ~(kChunk - 1);
        const uint64_t stop = std::min(b, base + kChunk);
        if (a == base && stop == base + kChunk) {
            const ChunkExtent& e = extents[static_cast<size_t>((a >> kChunkBits) - firstChunk)];
            low = std::min(low, e.minY);
            high = std::max(high, e.maxY);
            a = stop;
            continue;
        }
        // Singles up to a small block, small blocks up to a large one, large blocks, and the
        // same downwards at the end.
        uint64_t off = a - base;
        const uint64_t end = stop - base;
        for (; off < end && off % kSmall != 0; ++off) {
            single(c, off);
        }
        for (; off + kSmall <= end && off % kLarge != 0; off += kSmall) {
            block(c.small[off / kSmall]);
        }
        for (; off + kLarge <= end; off += kLarge) {
            block(c.large[off / kLarge]);
        }
        for (; off + kSmall <= end; off += kSmall) {
            block(c.small[off / kSmall]);
        }
        for (; off < end; ++off) {
            single(c, off);
        }
        a = stop;
    }
    lo = low;
    hi = high;
}

void PlotLineStore::Prefetch(uint64_t seq) const
{
    // A column that ends at seq reads the single samples up to 16 before it, the small
    // blocks of the large block around it and the large blocks of its chunk; the next column
    // reads the same on its way out. 64-byte cache lines.
    const Chunk& c = ChunkOf(seq);
    const uint64_t off = seq & (kChunk - 1);
    const uint64_t from = off >= kSmall ? off - kSmall : 0;
    const uint64_t to = std::min(off + kSmall, kChunk - 1);
    for (uint64_t i = from; i <= to; i += 8) {
        __builtin_prefetch(&c.y[i]);
    }
    __builtin_prefetch(&c.x[off]);
    const uint64_t firstSmall = off / kLarge * (kLarge / kSmall);
    for (uint64_t i = 0; i < kLarge / kSmall; i += 4) {
        __builtin_prefetch(&c.small[firstSmall + i]);
    }
    for (uint64_t i = 0; i < kChunk / kLarge; i += 4) {
        __builtin_prefetch(&c.large[i]);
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

uint64_t PlotLineStore::LowerBoundNear(uint64_t a, uint64_t b, uint64_t guess, double x) const
{
    guess = std::min(std::max(guess, a), b);
    if (guess > a && !(XAt(guess - 1) < x)) {
        // At or before guess - 1: double the step downwards while the sample is not below x.
        uint64_t high = guess - 1;
        uint64_t step = 1;
        while (step <= high - a && !(XAt(high - step) < x)) {
            high -= step;
            step *= 2;
        }
        return LowerBound(high - std::min(step, high - a), high, x);
    }
    // At or after guess: double the step upwards while the sample is below x.
    if (guess >= b || !(XAt(guess) < x)) {
        return guess;
    }
    uint64_t low = guess;
    uint64_t step = 1;
    while (step < b - low && XAt(low + step) < x) {
        low += step;
        step *= 2;
    }
    return LowerBound(low + 1, std::min(b, low + step), x);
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
    uint64_t lastCount = 0;
    if (lo > frontSeq) {
        addSeq(lo - 1);
    }
    for (double column = first; column < last && lo < endSeq; column += 1.0) {
        // Evenly spaced samples: the column ends about as many samples on as the last one.
        const uint64_t hi = LowerBoundNear(lo, endSeq, lo + lastCount, xMap.invTransform(column + 1.0 - shift));
        lastCount = hi - lo;
        // The memory a column reads (the samples around its ends, their X, the block
        // summaries) lies in scattered pages; it is asked for two columns ahead.
        const uint64_t ahead = hi + 2 * lastCount;
        if (ahead < endSeq) {
            Prefetch(ahead);
        }
        if (hi - lo <= 4 || hasNonFinite(lo, hi)) {
            for (uint64_t s = lo; s < hi; ++s) {
                addSeq(s);
            }
        } else {
            double minY = 0.0;
            double maxY = 0.0;
            YMinMax(lo, hi, minY, maxY, true);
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
