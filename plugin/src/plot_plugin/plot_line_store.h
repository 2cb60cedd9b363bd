#ifndef TARNVIEW_PLOT_PLUGIN_PLOT_LINE_STORE_H
#define TARNVIEW_PLOT_PLUGIN_PLOT_LINE_STORE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QVector>

#include <qwt/qwt_series_data.h>

class QwtScaleMap;

namespace tarnview {

// The samples of one curve line: (x, y) and the time stamp of each, kept in chunks of
// 4096, so that appending never copies what is kept and trimming the front frees whole
// chunks. Each chunk carries min/max summaries of its Y values over blocks of 16 and 256
// samples and of the whole chunk, which keep the axis ranges, the nearest-sample search
// and the per-pixel-column decimation of the drawing from scanning every sample.
// Samples with a non-finite X or Y are kept (a gap in the curve) but never enter a range.
// GUI thread only.
class PlotLineStore {
public:
    // A line stops growing here even when its time stamps stop advancing (more than an
    // hour at 1 kHz).
    static constexpr size_t kMaxPoints = 4000000;

    struct Bounds {
        bool valid = false;  // at least one sample with finite X and Y
        double minX = 0.0;
        double maxX = 0.0;
        double minY = 0.0;
        double maxY = 0.0;
    };

    PlotLineStore();
    ~PlotLineStore();
    PlotLineStore(const PlotLineStore&) = delete;
    PlotLineStore& operator=(const PlotLineStore&) = delete;

    size_t Size() const { return static_cast<size_t>(endSeq - frontSeq); }
    bool Empty() const { return endSeq == frontSeq; }
    QPointF Point(size_t index) const;
    double X(size_t index) const;
    double Y(size_t index) const;
    double Stamp(size_t index) const;

    // Appends the pairs (points[i], stamps[i]); a longer list's surplus is ignored.
    void Append(const QVector<QPointF>& points, const QVector<double>& stamps);
    // Keeps the samples of the last `range` seconds, measured as the sum of the gaps
    // between consecutive time stamps where backward jumps of more than 0.0001 s are not
    // counted, plus the newest sample older than that; returns how many were dropped.
    size_t TrimToRange(double range);
    // Drops the oldest samples beyond kMaxPoints; returns how many.
    size_t TrimToCap();
    void RemoveFront(size_t count);
    void Clear();

    // Extent of the samples with finite X and Y.
    Bounds GetBounds() const;
    QRectF BoundingRect() const;
    // X never decreased from one sample to the next (and every X is finite).
    bool IsMonotoneX() const { return monotoneX; }
    size_t NonFiniteCount() const { return nonFinite.size(); }
    // Index of the sample with finite X and Y whose X is nearest to x (the lowest index on
    // equal distances); -1 without one.
    int64_t NearestIndex(double x) const;
    // The indexes of samples with a non-finite X or Y, ascending.
    std::vector<size_t> NonFiniteIndexes() const;

    // The samples as polylines in paint coordinates, reduced to at most about four
    // vertices per pixel column of [left, right): the first, the lowest, the highest and
    // the last sample of each column; one sample on either side of the interval keeps the
    // lines that enter it. Non-finite Y values split the polylines. Needs IsMonotoneX()
    // and linear, non-inverting maps; returns false (and leaves lines empty) otherwise.
    bool Decimate(const QwtScaleMap& xMap, const QwtScaleMap& yMap, double left, double right, bool roundPoints,
                  QVector<QPolygonF>& lines) const;

    // Counted time span of the kept samples (exposed for tests).
    double CountedSpan() const { return countedSpan; }

private:
    static constexpr int kChunkBits = 12;
    static constexpr uint64_t kChunk = uint64_t(1) << kChunkBits;  // 4096
    static constexpr uint64_t kSmall = 16;
    static constexpr uint64_t kLarge = 256;

    // The lowest and highest finite Y of a block; +inf/-inf for a block without one. The
    // two sit side by side, so a look-up costs one cache line.
    struct YRange {
        double lo;
        double hi;
    };

    struct Chunk {
        double x[kChunk];
        double y[kChunk];
        double t[kChunk];
        YRange small[kChunk / kSmall];
        YRange large[kChunk / kLarge];
    };
    // The extent of a chunk's live samples (the front chunk's trimmed ones excluded), kept
    // apart from the chunks so that scanning the extents of a whole line stays in a few
    // cache lines instead of one page per chunk.
    struct ChunkExtent {
        double minY;
        double maxY;
        double minX;
        double maxX;
    };

    const Chunk& ChunkOf(uint64_t seq) const { return *chunks[static_cast<size_t>((seq >> kChunkBits) - firstChunk)]; }
    double XAt(uint64_t seq) const { return ChunkOf(seq).x[seq & (kChunk - 1)]; }
    double YAt(uint64_t seq) const { return ChunkOf(seq).y[seq & (kChunk - 1)]; }
    double TAt(uint64_t seq) const { return ChunkOf(seq).t[seq & (kChunk - 1)]; }
    void Push(double x, double y, double t);
    // Min/max of the finite Y values over [a, b) (sequence numbers, a at or after the front).
    // With allFinite the caller knows that no sample in [a, b) has a non-finite X or Y, and
    // the single samples are read without their X.
    void YMinMax(uint64_t a, uint64_t b, double& lo, double& hi, bool allFinite = false) const;
    void RefreshFrontChunk();
    // Asks the processor for the memory around a sample (a hint; no effect on results).
    void Prefetch(uint64_t seq) const;
    // First sequence number in [a, b) whose X is not below x (monotone lines).
    uint64_t LowerBound(uint64_t a, uint64_t b, double x) const;
    // The same, searching outwards from guess (in [a, b]): cheap when the answer lies near
    // it, as the next pixel column's first sample does for evenly spaced samples.
    uint64_t LowerBoundNear(uint64_t a, uint64_t b, uint64_t guess, double x) const;
    // A gap between consecutive stamps as the hour counts it.
    static double CountedGap(double from, double to);

    std::deque<std::unique_ptr<Chunk>> chunks;
    std::deque<ChunkExtent> extents;  // one per chunk
    std::unique_ptr<Chunk> spare;     // the last chunk trimmed off, for the next one needed
    uint64_t firstChunk = 0;  // sequence number >> kChunkBits of chunks.front()
    uint64_t frontSeq = 0;    // sequence number of the oldest live sample
    uint64_t endSeq = 0;      // one past the newest
    double countedSpan = 0.0;
    bool monotoneX = true;
    std::deque<uint64_t> nonFinite;  // sequence numbers, ascending
};

// The samples of a line as Qwt draws them: a view of a shared store, without a copy.
class PlotSeriesData : public QwtSeriesData<QPointF> {
public:
    explicit PlotSeriesData(std::shared_ptr<const PlotLineStore> store);
    size_t size() const override;
    QPointF sample(size_t i) const override;
    QRectF boundingRect() const override;
    const PlotLineStore& Store() const { return *store; }
    const std::shared_ptr<const PlotLineStore>& SharedStore() const { return store; }

private:
    std::shared_ptr<const PlotLineStore> store;
};

}  // namespace tarnview

#endif
