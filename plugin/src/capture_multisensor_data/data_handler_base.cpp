#include "capture_multisensor_data/data_handler_base.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QMetaType>
#include <QPointer>
#include <QStorageInfo>

namespace tarnview {

bool DataHandlerBase::isStartFlag = false;
std::shared_mutex DataHandlerBase::flagSharedMutex;
std::atomic<uint64_t> DataHandlerBase::cachedBytes {0};
// 2 GiB: a few seconds of several 4K cameras beside a slow lidar, well below what rviz
// itself needs to stay alive on a 16 GB machine.
std::atomic<uint64_t> DataHandlerBase::cacheByteLimit {2ULL * 1024 * 1024 * 1024};
std::atomic<bool> DataHandlerBase::cacheLimitReached {false};

DataHandlerBase::DataHandlerBase() : QObject(nullptr)
{
    // Writers report failures across threads as soon as they exist.
    qRegisterMetaType<SaveErrorType>("SaveErrorType");
}

DataHandlerBase::~DataHandlerBase()
{
    ReleaseCacheBytes();
    if (conflictBox != nullptr) {
        conflictBox->done(0);
    }
}

int32_t DataHandlerBase::Initialize(rviz::DisplayContext*)
{
    qRegisterMetaType<SaveErrorType>("SaveErrorType");
    connect(&timeoutTimer, &QTimer::timeout, this, &DataHandlerBase::OnSendTimeOutHander, Qt::UniqueConnection);
    timeoutTimer.start(1500);
    return HandlerReady;
}

void DataHandlerBase::ShutDown()
{
    timeoutTimer.stop();
}

int32_t DataHandlerBase::CaptureDataCount()
{
    return 0;
}

std::vector<ros::Time> DataHandlerBase::GetDataHeaderStamps()
{
    return {};
}

QList<QImage> DataHandlerBase::GetImages(const std::vector<ros::Time>&)
{
    return images;
}

void DataHandlerBase::SaveData(const QString&)
{
}

bool DataHandlerBase::IsTopicDisplayEnable()
{
    return true;
}

void DataHandlerBase::StartCaptureData()
{
    std::unique_lock<std::shared_mutex> lock(flagSharedMutex);
    isStartFlag = true;
    cacheLimitReached = false;
}

void DataHandlerBase::StopCaptureData()
{
    std::unique_lock<std::shared_mutex> lock(flagSharedMutex);
    isStartFlag = false;
}

bool DataHandlerBase::IsStartCapture()
{
    std::shared_lock<std::shared_mutex> lock(flagSharedMutex);
    return isStartFlag;
}

void DataHandlerBase::SetCacheByteLimit(uint64_t bytes)
{
    cacheByteLimit = bytes;
}

uint64_t DataHandlerBase::CacheByteLimit()
{
    return cacheByteLimit;
}

bool DataHandlerBase::IsCacheLimitReached()
{
    return cacheLimitReached;
}

uint64_t DataHandlerBase::CachedBytes()
{
    return cachedBytes;
}

bool DataHandlerBase::ReserveCacheBytes(uint64_t bytes)
{
    uint64_t current = cachedBytes.load();
    do {
        if (current + bytes > cacheByteLimit.load() || current + bytes < current) {
            cacheLimitReached = true;
            return false;
        }
    } while (!cachedBytes.compare_exchange_weak(current, current + bytes));
    reservedBytes += bytes;
    return true;
}

void DataHandlerBase::ReleaseCacheBytes()
{
    cachedBytes -= reservedBytes;
    reservedBytes = 0;
}

bool DataHandlerBase::SameStamp(const ros::Time& a, const ros::Time& b)
{
    return a.sec == b.sec && a.nsec == b.nsec;
}

void DataHandlerBase::OnSendTimeOutHander()
{
    const int32_t count = CaptureDataCount();
    if (IsStartCapture() && lastCount >= count) {
        captureStatus = 1;
        return;
    }
    lastCount = CaptureDataCount();
}

void DataHandlerBase::OnSaveConflicting()
{
    if (conflictBox != nullptr) {
        // A second notice while the box is open closes it; the running exec() below
        // deletes it, so it is deleted once.
        conflictBox->done(0);
        return;
    }
    QMessageBox box(QMessageBox::Critical, "Failed to export",
                    "Failed to export data because entries with same timestamps exist in the received data. "
                    "Check whether any exceptions exist in the data source.");
    box.setModal(true);
    conflictBox = &box;
    // The box runs an event loop of its own: the manager may destroy this handler meanwhile
    // (a new capture, the tool removed). Its destructor closes the box; nothing of the
    // handler may be touched after that.
    const QPointer<DataHandlerBase> self(this);
    box.exec();
    if (self) {
        conflictBox = nullptr;
    }
}

int64_t AvailableBytesFor(const QString& path)
{
    QFileInfo info(path);
    QString existing = info.absoluteFilePath();
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing) {
            break;
        }
        existing = parent;
    }
    QStorageInfo storage(existing);
    storage.refresh();
    // A volume whose free space cannot be read is not a full one: the write itself then
    // tells whether there was room.
    if (!storage.isValid() || !storage.isReady() || storage.bytesAvailable() < 0) {
        return kFreeSpaceUnknown;
    }
    return storage.bytesAvailable();
}

} // namespace tarnview
