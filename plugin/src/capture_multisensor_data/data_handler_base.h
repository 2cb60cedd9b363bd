#ifndef TARNVIEW_CAPTURE_MULTISENSOR_DATA_DATA_HANDLER_BASE_H
#define TARNVIEW_CAPTURE_MULTISENSOR_DATA_DATA_HANDLER_BASE_H

#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <string>
#include <vector>

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <ros/ros.h>

class QMessageBox;

namespace rviz {
class DisplayContext;
}

namespace tarnview {

// Why a topic's export stopped. Carried from the writer threads to the GUI thread.
enum SaveErrorType : int32_t {
    CreateDirectoryFailed = 0,
    DiskSpaceInsufficient = 1,
    ImageWriteFailed = 2,
    PointCloudCompressionFailed = 3,
    PointCloudDataTooLarge = 4,
};

// State of a capture; also the answer of a handler's Initialize (6 when ready).
enum CaptrueStatus : int32_t {
    CaptureRunning = 0,
    CaptureFinished = 1,
    CaptureNoData = 2,
    CaptureNoTopic = 3,
    CaptureDataError = 4,
    CaptureNoCamera = 5,
    HandlerReady = 6,
};

// One captured topic: caches its messages while a capture runs, answers the stamps and
// preview images of the cache, and exports a selection on a writer thread of its own.
// Lives on the GUI thread; only the writers run elsewhere.
class DataHandlerBase : public QObject {
    Q_OBJECT
public:
    DataHandlerBase();
    ~DataHandlerBase() override;

    virtual int32_t Initialize(rviz::DisplayContext* context);
    virtual void ShutDown();
    virtual int32_t CaptureDataCount();
    virtual std::vector<ros::Time> GetDataHeaderStamps();
    virtual QList<QImage> GetImages(const std::vector<ros::Time>& stamps);
    virtual void SaveData(const QString& path);
    virtual bool IsTopicDisplayEnable();

    static void StartCaptureData();
    static void StopCaptureData();
    static bool IsStartCapture();

    int32_t GetCaptureStatus() const { return captureStatus; }

    // The bytes all handlers together may cache. A message that would pass the bound is
    // dropped and the bound marked as reached, so the caches keep the earliest messages
    // (the ones the matching starts from) and the manager ends the capture.
    static void SetCacheByteLimit(uint64_t bytes);
    static uint64_t CacheByteLimit();
    static bool IsCacheLimitReached();
    static uint64_t CachedBytes();

    std::string topic;

signals:
    void DataSaveFailed(SaveErrorType error, const QString& path);
    void DataSaveFinished();

public slots:
    void OnSendTimeOutHander();
    void OnSaveConflicting();

protected:
    // Reserves room for a message of `bytes` in the class-wide cache account; false (and
    // the bound marked as reached) when it does not fit. Released by ReleaseCacheBytes.
    bool ReserveCacheBytes(uint64_t bytes);
    void ReleaseCacheBytes();
    // Whether two header stamps are the same to the nanosecond: how a chosen stamp finds
    // its cached message.
    static bool SameStamp(const ros::Time& a, const ros::Time& b);

    ros::Subscriber subscriber;
    ros::NodeHandle nodeHandle;
    QList<QImage> images;
    QTimer timeoutTimer;
    int32_t lastCount = 0;
    int32_t captureStatus = 0;
    QMessageBox* conflictBox = nullptr;

private:
    uint64_t reservedBytes = 0;  // this handler's share of the account; GUI thread

    static bool isStartFlag;  // guarded by flagSharedMutex
    static std::shared_mutex flagSharedMutex;
    static std::atomic<uint64_t> cachedBytes;
    static std::atomic<uint64_t> cacheByteLimit;
    static std::atomic<bool> cacheLimitReached;
};

// Free space of the volume that holds `path` (or of its nearest existing parent), or
// kFreeSpaceUnknown when it cannot be read.
constexpr int64_t kFreeSpaceUnknown = -1;
int64_t AvailableBytesFor(const QString& path);

} // namespace tarnview

Q_DECLARE_METATYPE(tarnview::SaveErrorType)

#endif
