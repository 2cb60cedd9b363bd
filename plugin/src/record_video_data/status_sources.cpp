/*
 * Turns storage and load measurements into the texts and warnings of a running recording. The
 * InquireStatus helpers read the volume's free space and the size of the recording folder's files,
 * and format times as hh:mm:ss. DisplayStatus creates its one-second timer in Initialize, so
 * Initialize must come before Start. On each tick Update measures the folder once and derives
 * capacity, write speed and recorded/recordable time from that one size before it emits the whole
 * map. DetectorStatus samples CPU usage on each Update call and classifies it together with the
 * frame times it is given.
 */
#include "record_video_data/status_sources.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTimer>

namespace tarnview {

namespace InquireStatus {

bool IsCapacityKnown(const QString& path)
{
    const QStorageInfo storage(path);
    return storage.isValid() && storage.bytesAvailable() >= 0;
}

unsigned long long GetCapacityInBit(const QString& path)
{
    const QStorageInfo storage(path);
    const qint64 available = storage.isValid() ? storage.bytesAvailable() : -1;
    // -1 means "unknown"; read as unsigned it would pass for an enormous volume.
    return available < 0 ? 0ULL : static_cast<unsigned long long>(available);
}

unsigned long long GetFolderSpace(const QString& path)
{
    const QDir dir(path);
    if (path.isEmpty() || !dir.exists()) {
        return 0;
    }
    unsigned long long total = 0;
    // Only files directly inside the folder count; subdirectories are not entered.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        total += static_cast<unsigned long long>(entry.size());
    }
    return total;
}

QString ConstructTimeStr(unsigned long long value)
{
    return QString("%1").arg(value, 2, 10, QChar('0'));
}

QString GetRecordableTime(const QString& path, unsigned long long bytesPerSecond)
{
    const QString zero = "00:00:00";
    if (bytesPerSecond == 0) {
        return zero;
    }
    const unsigned long long freeBytes = GetCapacityInBit(path);
    if (freeBytes < kReservedRecordingBytes) {
        return zero;
    }
    // Example: 2 GiB free leaves 1073741824 bytes above the reserve; at 1048576 bytes per second
    // that is 1024 s, shown as "00:17:04".
    const unsigned long long seconds = (freeBytes - kReservedRecordingBytes) / bytesPerSecond;
    // 360000 s is 100 hours, which two hour digits cannot hold.
    if (seconds >= 360000ULL) {
        return "99:99:99";
    }
    return QString("%1:%2:%3")
        .arg(ConstructTimeStr(seconds / 3600))
        .arg(ConstructTimeStr((seconds % 3600) / 60))
        .arg(ConstructTimeStr(seconds % 60));
}

}  // namespace InquireStatus

namespace {
const QString kCapacityKey = "Capacity";
const QString kTimeKey = "Recorded/Recordable";
const QString kSpeedKey = "Write Speed";
}  // namespace

DisplayStatus::DisplayStatus(QObject* parent) : QObject(parent)
{
    statusInfo_[kCapacityKey] = QString();
    statusInfo_[kTimeKey] = QString();
    statusInfo_[kSpeedKey] = QString();
}

DisplayStatus::~DisplayStatus()
{
    delete timer_;
}

void DisplayStatus::Initialize()
{
    // A repeated Initialize replaces the timer and its connection, so Update is not added a second
    // time per tick.
    delete timer_;
    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &DisplayStatus::Update);
}

void DisplayStatus::Start(const QString& folderPath)
{
    // Clear zeroes previousSize_, so the first tick counts every file already in the folder as
    // written in that tick.
    Clear();
    folderPath_ = folderPath;
    recordTime_.start();
    if (timer_ != nullptr) {
        timer_->start();
    }
}

void DisplayStatus::Clear()
{
    recordTime_.invalidate();
    recordableTime_ = "00:00:00";
    lastTickBytes_ = 0;
    previousSize_ = 0;
    ResetStatusInfo();
    if (timer_ != nullptr) {
        timer_->stop();
    }
}

void DisplayStatus::ResetStatusInfo()
{
    statusInfo_[kCapacityKey] = "0.00GB";
    statusInfo_[kTimeKey] = "00:00:00 / 00:00:00";
    statusInfo_[kSpeedKey] = "0 KB/s";
}

void DisplayStatus::Update()
{
    const unsigned long long size = InquireStatus::GetFolderSpace(folderPath_);
    statusInfo_[kCapacityKey] = CalcCapacity(size);
    // Speed must come before the time text, because CalcRecordTime reads the lastTickBytes_ that
    // CalcWriteSpeed sets.
    statusInfo_[kSpeedKey] = CalcWriteSpeed(size);
    statusInfo_[kTimeKey] = CalcRecordTime();
    emit SendStatusInfo(statusInfo_);
}

QString DisplayStatus::CalcCapacity(unsigned long long bytes) const
{
    // Example: 1610612736 bytes is 1536 MB, which is above 1024, so the text is "1.50GB"; exactly
    // 1024 MB stays "1024.0MB" because the test is strict.
    const float mb = static_cast<float>(bytes) / static_cast<float>(unit_ * unit_);
    if (mb > static_cast<float>(unit_)) {
        return QString("%1%2").arg(static_cast<double>(mb / static_cast<float>(unit_)), 0, 'f', 2).arg("GB");
    }
    return QString("%1%2").arg(static_cast<double>(mb), 0, 'f', 1).arg("MB");
}

QString DisplayStatus::CalcWriteSpeed(unsigned long long folderSize)
{
    // A folder that shrank (files removed during the recording) wrote nothing this tick.
    lastTickBytes_ = folderSize >= previousSize_ ? folderSize - previousSize_ : 0;
    previousSize_ = folderSize;
    // Example: growth of 512000 bytes is 500 KB, shown as "500 KB/s"; 3145728 bytes is 3072 KB,
    // shown as "3.00 MB/s".
    const float kb = static_cast<float>(lastTickBytes_) / static_cast<float>(unit_);
    if (kb > static_cast<float>(unit_)) {
        return QString("%1 %2/s").arg(static_cast<double>(kb / static_cast<float>(unit_)), 0, 'f', 2).arg("MB");
    }
    return QString("%1 %2/s").arg(static_cast<double>(kb), 0, 'f', 0).arg("KB");
}

// Example: 1499 ms elapsed gives 1 s and 1500 ms gives 2 s; before Start or after Clear the
// recorded part is 00:00:00.
QString DisplayStatus::CalcRecordTime()
{
    // Rounded to the nearest second: a coarse timer may fire a little before the full second.
    const unsigned long long seconds =
        recordTime_.isValid() ? static_cast<unsigned long long>((recordTime_.elapsed() + 500) / 1000) : 0ULL;
    // Hours keep counting past a day: a long recording must not read 00:00:00 again.
    const QString recorded = QString("%1:%2:%3")
                                 .arg(InquireStatus::ConstructTimeStr(seconds / 3600))
                                 .arg(InquireStatus::ConstructTimeStr((seconds % 3600) / 60))
                                 .arg(InquireStatus::ConstructTimeStr(seconds % 60));
    // When nothing was written this tick, the previous estimate stays shown and is not recomputed.
    if (lastTickBytes_ != 0) {
        // The growth of one tick serves as bytes per second, matching the 1000 ms timer interval.
        recordableTime_ = InquireStatus::GetRecordableTime(folderPath_, lastTickBytes_);
    }
    return QString("%1 / %2").arg(recorded, recordableTime_);
}

DetectorStatus::DetectorStatus(QObject* parent) : QObject(parent)
{
    cpuUsage_.InitCpuUsageThreshold(1.0);
}

void DetectorStatus::Start()
{
    cpuUsage_.UpdateCpuTimeRecord();
}

DetectedStatus DetectorStatus::Classify(double cpuUsage, const std::map<std::string, double>& frameTimes)
{
    bool slow = false;
    // One stream above 33 ms is enough to count as slow; an empty map is never slow.
    for (const auto& entry : frameTimes) {
        if (entry.second > kFrameTimeThreshold) {
            slow = true;
            break;
        }
    }
    // Both tests are strict, so a usage of exactly 0.8 is not busy. Example: 0.85 with one 40 ms
    // frame gives BothExceeded, and 0.5 with the same frame gives FrameTimeExceeded.
    const bool busy = cpuUsage > kCpuThreshold;
    if (busy && slow) {
        return BothExceeded;
    }
    if (busy) {
        return CpuUsageExceeded;
    }
    return slow ? FrameTimeExceeded : Normal;
}

void DetectorStatus::Update(const std::map<std::string, double>& frameTimes)
{
    cpuUsage_.CalculateCpuUsage();
    emit StatusUpdated(Classify(cpuUsage_.GetSystemCpuUsage(), frameTimes));
}

}  // namespace tarnview
