#ifndef TARNVIEW_STEREO_FREESPACE_STEREO_FREESPACE_CHECKER_H
#define TARNVIEW_STEREO_FREESPACE_STEREO_FREESPACE_CHECKER_H

#include <array>
#include <cstdint>

#include <QString>

#include <tarn_msgs/StereoFreespace.h>

namespace rviz {
class Display;
}

namespace tarnview {

// Range checks of a stereo freespace message. The twelve message checks decide whether
// a message is drawn at all (Error statuses, deleted as soon as the check passes again);
// the four cell checks stop the drawing at the first bad cell of a message (Warn
// statuses, deleted after a drawing in which no cell failed them). Every status goes
// straight to the display's status list. GUI thread only.
class StereoFreespaceChecker {
public:
    explicit StereoFreespaceChecker(rviz::Display* display);

    // True when the message must not be drawn. Runs all twelve checks.
    bool IsInvalidStereoFreespaceData(const tarn_msgs::StereoFreespace::ConstPtr& message);

    // Before the first cell of a drawing.
    void InitCellDataStatusRecord();
    // True for the first cell that fails a cell check and for every later cell.
    bool IsInvalidCellData(const tarn_msgs::StereoFreespaceCell& cell, uint32_t maxXIndex, uint32_t maxYIndex);
    // After the last cell of a drawing: sets each cell status that a cell raised, with
    // the text of the last cell that failed it, and deletes the others.
    void DeleteCellDataWarn();

    bool IsInfoXStartAndXEndEqualInvalid(const tarn_msgs::StereoFreespace::ConstPtr& message);
    bool IsInfoYStartAndYEndEqualInvalid(const tarn_msgs::StereoFreespace::ConstPtr& message);
    bool IsInfoXResolutionInvalid(const tarn_msgs::StereoFreespace::ConstPtr& message);
    bool IsInfoYResolutionInvalid(const tarn_msgs::StereoFreespace::ConstPtr& message);
    bool IsCellDataEmptyInvalid(const tarn_msgs::StereoFreespace::ConstPtr& message);
    bool IsInfoXStartInvalid(const tarn_msgs::StereoFreespace::ConstPtr& message);
    bool IsInfoXEndInvalid(const tarn_msgs::StereoFreespace::ConstPtr& message);
    bool IsInfoYStartInvalid(const tarn_msgs::StereoFreespace::ConstPtr& message);
    bool IsInfoYEndInvalid(const tarn_msgs::StereoFreespace::ConstPtr& message);
    bool IsCellDataSizeInvalid(const tarn_msgs::StereoFreespace::ConstPtr& message);
    bool IsCellDataMaxXIndexInvalid(const tarn_msgs::StereoFreespace::ConstPtr& message);
    bool IsCellDataMaxYIndexInvalid(const tarn_msgs::StereoFreespace::ConstPtr& message);

    bool IsCellDataStatusInvalid(const tarn_msgs::StereoFreespaceCell& cell);
    bool IsCellDataProbabilityInvalid(const tarn_msgs::StereoFreespaceCell& cell);
    bool IsCellDataXIndexInvalid(const tarn_msgs::StereoFreespaceCell& cell, uint32_t maxXIndex);
    bool IsCellDataYIndexInvalid(const tarn_msgs::StereoFreespaceCell& cell, uint32_t maxYIndex);

    // Number of cells along an axis, ceil(|end - start| / resolution), in double. A grid
    // whose resolution is not a finite number has no countable cells: its count is NaN.
    static double CellCount(double start, double end, double resolution);
    // True when the count can be drawn: finite and within 1..limit. Only such counts
    // are ever turned into an index.
    static bool IsDrawableCellCount(double count, double limit);

    static constexpr double kMaxCellCountX = 1000.0;
    static constexpr double kMaxCellCountY = 500.0;
    static constexpr double kMaxCellDataSize = 500000.0;
    static constexpr double kCoordinateLimit = 50000.0;

private:
    bool SetOrDelete(bool failed, const QString& name, const QString& text);
    bool IsCoordinateInvalid(double value, const QString& name, const QString& field);
    bool IsCellCountInvalid(double count, double limit, const QString& name, const QString& axis);
    QString FloatingValue(double value) const;

    // One entry per cell check, in the order the checks run.
    struct CellCheckRecord {
        QString name;
        bool failed = false;
        // Text of the last failing cell of the drawing. rviz applies every status through
        // a queued call, so setting it once per drawing instead of once per bad cell keeps
        // a message of half a million bad cells from flooding the GUI thread; the statuses
        // end up the same.
        QString text;
    };
    enum CellCheck { kStatusCheck = 0, kProbabilityCheck, kXIndexCheck, kYIndexCheck, kCellCheckCount };
    bool RecordCellFailure(bool failed, CellCheck check, const QString& text);

    int fieldWidth = 4;
    int precision = 16;
    rviz::Display* display;
    // Whether a cell of the message being drawn has failed each cell check; an array
    // rather than a map keyed by name, since it is read four times per cell.
    std::array<CellCheckRecord, kCellCheckCount> cellDataStatusRecord;
};

}  // namespace tarnview

#endif
