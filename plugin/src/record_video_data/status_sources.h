#ifndef TARNVIEW_RECORD_VIDEO_DATA_STATUS_SOURCES_H
#define TARNVIEW_RECORD_VIDEO_DATA_STATUS_SOURCES_H

// What the recording pane, the record dialog and the recording tool show or decide
// about storage and load. Everything here lives on the GUI thread.
#include <cstdint>
#include <map>
#include <string>

#include <QElapsedTimer>
#include <QMetaType>
#include <QObject>
#include <QString>

#include "common/cpu_usage_handler.h"
#include "decoder_switch/decoder_switch_log.h"

class QTimer;

// The recording's load warning.
enum DetectedStatus {
    CpuUsageExceeded = 1,
    FrameTimeExceeded = 2,
    BothExceeded = 3,
    Normal = 4,
};
Q_DECLARE_METATYPE(DetectedStatus)

namespace tarnview {

// One GiB is always kept free on the recording volume.
constexpr unsigned long long kReservedRecordingBytes = 1073741824ULL;

namespace InquireStatus {
// True when the volume holding the path is known and reports its free space
// (a path on no valid volume reports -1).
bool IsCapacityKnown(const QString& path);
// Bytes available to the user on the volume holding the path; 0 when unknown.
unsigned long long GetCapacityInBit(const QString& path);
// Sum of the regular, non-hidden files directly inside the directory; 0 when it does not exist.
unsigned long long GetFolderSpace(const QString& path);
// At least two digits, padded with "0".
QString ConstructTimeStr(unsigned long long value);
// "hh:mm:ss" that the space above the 1 GiB reserve lasts at the given speed.
QString GetRecordableTime(const QString& path, unsigned long long bytesPerSecond);
}  // namespace InquireStatus

// Once a second while a recording runs: folder size, write speed and times as texts
// keyed by the names of the pane's status items.
class DisplayStatus : public QObject {
    Q_OBJECT
public:
    explicit DisplayStatus(QObject* parent = nullptr);
    ~DisplayStatus() override;

    void Initialize();
    void Start(const QString& folderPath);
    void Clear();
    void ResetStatusInfo();

    QString CalcCapacity(unsigned long long bytes) const;
    QString CalcWriteSpeed(unsigned long long folderSize);
    QString CalcRecordTime();
    QString GetRecordableTime() const { return recordableTime_; }
    const std::map<QString, QString>& GetStatusInfo() const { return statusInfo_; }

public slots:
    void Update();

signals:
    void SendStatusInfo(std::map<QString, QString> statusInfo);

private:
    QTimer* timer_ = nullptr;
    // Measures the recorded time from Start: timer ticks merge when the GUI thread is
    // busy, so counting ticks would fall behind the real time.
    QElapsedTimer recordTime_;
    QString folderPath_;
    unsigned long long previousSize_ = 0;
    unsigned long long lastTickBytes_ = 0;
    QString recordableTime_;
    std::map<QString, QString> statusInfo_;
    const unsigned long long unit_ = 1024;
};

// From the system CPU usage and the recorders' frame times, one DetectedStatus per call.
class DetectorStatus : public QObject {
    Q_OBJECT
public:
    explicit DetectorStatus(QObject* parent = nullptr);
    ~DetectorStatus() override = default;

    void Start();
    void Update(const std::map<std::string, double>& frameTimes);
    // The decision of one evaluation, from a usage fraction and the frame times in ms.
    static DetectedStatus Classify(double cpuUsage, const std::map<std::string, double>& frameTimes);

    // Reads another file in place of "/proc/stat"; for tests only.
    void SetStatFilePathForTest(const std::string& path) { cpuUsage_.SetStatFilePathForTest(path); }

signals:
    void StatusUpdated(DetectedStatus status);

private:
    Tarn::CpuUsageHandler cpuUsage_{LogDecoderSwitch};
    static constexpr double kCpuThreshold = 0.8;
    static constexpr int kFrameTimeThreshold = 33;
};

}  // namespace tarnview

#endif  // TARNVIEW_RECORD_VIDEO_DATA_STATUS_SOURCES_H
