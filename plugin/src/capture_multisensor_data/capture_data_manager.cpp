/*
 * Drives one multi-topic capture. StartCapture builds a handler for each topic of the requested
 * types from the registered factories and starts the shared capture. Every 300 ms CheckCaptureData
 * polls the shown handlers. It ends the capture on error, on silence, or once every topic has more
 * than the requested count; the topic with the fewest messages becomes the reference.
 * GetSyncCaptureDataHeaderStamps then pairs every topic's stamps with the reference's. GetImages
 * and SaveData pass the chosen stamps to the handlers. Progress, results and failures leave
 * through signals.
 */
#include "capture_multisensor_data/capture_data_manager.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <ros/master.h>

namespace tarnview {

CaptureDataManager::CaptureDataManager(QObject* parent, rviz::DisplayContext* context)
    : QObject(parent), displayContext(context)
{
    qRegisterMetaType<CaptrueStatus>("CaptrueStatus");
    qRegisterMetaType<SaveErrorType>("SaveErrorType");
}

CaptureDataManager::~CaptureDataManager()
{
    checkTimer.stop();
    if (messageBox != nullptr) {
        // The box belongs to a running ShowMessageBox. Closing it lets that call return, and its
        // guard sees that the manager is gone.
        messageBox->done(0);
    }
    // Destroying the handlers also destroys their writer threads, each of which waits for its
    // current file.
    handlers.clear();
}

void CaptureDataManager::Init()
{
    connect(&checkTimer, &QTimer::timeout, this, &CaptureDataManager::CheckCaptureData);
}

void CaptureDataManager::RegisterDataHandler(const std::string& type, Factory factory)
{
    // A second registration for the same type replaces the first.
    factories[type] = std::move(factory);
}

DataHandlerBase* CaptureDataManager::Handler(const std::string& topic) const
{
    const auto found = handlers.find(topic);
    return found == handlers.end() ? nullptr : found->second.get();
}

QStringList CaptureDataManager::GetTopicList(const QString& type) const
{
    QStringList list;
    ros::master::V_TopicInfo topics;
    // If the master cannot be queried, the list is empty. Otherwise the topics of that message
    // type are returned sorted by name.
    if (!ros::master::getTopics(topics)) {
        return list;
    }
    const std::string wanted = type.toStdString();
    for (const auto& info : topics) {
        if (info.datatype == wanted) {
            list.append(QString::fromStdString(info.name));
        }
    }
    std::sort(list.begin(), list.end());
    return list;
}

CaptrueStatus CaptureDataManager::StartCapture(const QMap<QString, QString>& types, int count)
{
    status = CaptureRunning;
    checkTimer.stop();
    // The shared capture is stopped and every earlier handler destroyed before the new request is
    // looked at, even when it is then refused.
    DataHandlerBase::StopCaptureData();
    handlers.clear();
    topicTypes.clear();
    referenceTopic.clear();
    // The progress divides by the count: a capture of no frames is refused.
    if (count < 1) {
        status = CaptureNoTopic;
        return status;
    }
    requestedCount = count;
    QMap<QString, QStringList> topicsByType;
    for (auto it = types.begin(); it != types.end(); ++it) {
        // Each key names a handler factory; each value is the message type whose topics that
        // factory serves.
        topicsByType[it.key()] = GetTopicList(it.value());
    }
    for (auto it = topicsByType.begin(); it != topicsByType.end(); ++it) {
        const std::string typeName = it.key().toStdString();
        const auto factory = factories.find(typeName);
        for (const QString& topicName : it.value()) {
            const std::string topic = topicName.toStdString();
            // Topics of a type with no usable factory are skipped and are not recorded in
            // topicTypes.
            if (factory == factories.end() || !factory->second) {
                continue;
            }
            topicTypes[topic] = typeName;
            std::unique_ptr<DataHandlerBase> handler = factory->second();
            handler->topic = topic;
            const int32_t result = handler->Initialize(displayContext);
            if (result != HandlerReady) {
                // The handler's own result becomes the capture status. Handlers made before it
                // stay in the map, but the capture is not started.
                status = static_cast<CaptrueStatus>(result);
                return status;
            }
            handlers.emplace(topic, std::move(handler));
        }
    }
    if (topicTypes.empty()) {
        status = CaptureNoTopic;
        return status;
    }
    DataHandlerBase::StartCaptureData();
    checkTimer.start(300);
    return status;
}

void CaptureDataManager::StopCapture()
{
    checkTimer.stop();
    DataHandlerBase::StopCaptureData();
    for (auto& entry : handlers) {
        entry.second->ShutDown();
    }
}

void CaptureDataManager::CheckCaptureData()
{
    // Rebuilt on every tick from the handlers that report a shown topic.
    timeoutFlags.clear();
    messageCounts.clear();
    for (auto& entry : handlers) {
        if (!entry.second->IsTopicDisplayEnable()) {
            continue;
        }
        messageCounts[entry.first] = entry.second->CaptureDataCount();
        timeoutFlags[entry.first] = entry.second->GetCaptureStatus() == 1;
    }
    int silent = 0;
    for (auto it = timeoutFlags.begin(); it != timeoutFlags.end(); ++it) {
        if (!it.value()) {
            continue;
        }
        // A topic flagged by status 1 that has already received messages is treated as an error
        // and ends the capture.
        if (messageCounts.value(it.key()) != 0) {
            status = CaptureDataError;
            StopCapture();
            emit SendCaptureStatusUpdate(CaptureDataError, -1);
            return;
        }
        messageCounts.remove(it.key());
        ++silent;
    }
    // True also when no handler is shown, since then both counts are 0, so such a capture ends
    // with CaptureNoData.
    if (silent == timeoutFlags.size()) {
        StopCapture();
        status = CaptureNoData;
        emit SendCaptureStatusUpdate(CaptureNoData, -1);
        return;
    }
    UpdateCaptureStatus();
}

void CaptureDataManager::UpdateCaptureStatus()
{
    if (messageCounts.isEmpty() || requestedCount < 1) {
        return;
    }
    // The strict comparison keeps, among topics tied for fewest messages, the first in key order
    // as the reference topic.
    int smallest = std::numeric_limits<int>::max();
    for (auto it = messageCounts.begin(); it != messageCounts.end(); ++it) {
        if (it.value() < smallest) {
            smallest = it.value();
            referenceTopic = it.key();
        }
    }
    // For example, 7 of 20 requested gives 35. At the finish, 21 of 20 gives 105, since the
    // capture ends only once every counted topic holds more than the request.
    const int32_t percentage = smallest * progressScale / requestedCount;
    if (smallest > requestedCount) {
        status = CaptureFinished;
        StopCapture();
        emit SendCaptureStatusUpdate(CaptureFinished, percentage);
        emit SendCaptureFinished();
        return;
    }
    // The caches hold as much as they may: the missing messages cannot come in any more.
    if (DataHandlerBase::IsCacheLimitReached()) {
        status = CaptureDataError;
        StopCapture();
        emit SendCaptureStatusUpdate(CaptureDataError, -1);
        return;
    }
    emit SendCaptureStatusUpdate(status, percentage);
}

std::map<std::string, std::vector<ros::Time>> CaptureDataManager::GetCaptureDataHeaderStamps()
{
    std::map<std::string, std::vector<ros::Time>> result;
    for (auto& entry : handlers) {
        std::vector<ros::Time> stamps = entry.second->GetDataHeaderStamps();
        if (!stamps.empty()) {
            result[entry.first] = std::move(stamps);
        }
    }
    return result;
}

std::map<std::string, std::vector<ros::Time>> CaptureDataManager::GetSyncCaptureDataHeaderStamps()
{
    // The capture time is the reference topic's first stamp. If there is no reference topic, every
    // topic gets an empty list.
    captureTime = ros::Time();
    const auto all = GetCaptureDataHeaderStamps();
    std::vector<ros::Time> referenceStamps;
    const auto reference = all.find(referenceTopic);
    if (reference != all.end()) {
        referenceStamps = reference->second;
        captureTime = referenceStamps.front();
    }
    std::map<std::string, std::vector<ros::Time>> result;
    for (const auto& entry : all) {
        std::vector<ros::Time> working = entry.second;
        std::vector<ros::Time> matched;
        for (auto it = referenceStamps.cbegin(); it != referenceStamps.cend(); ++it) {
            ros::Time nearest;
            // Each reference stamp takes the nearest stamp still unused in this topic, and a topic
            // keeps at most requestedCount matches. The reference topic matches itself exactly.
            if (GetAdjacentTime(it, working, nearest) && static_cast<int32_t>(matched.size()) < requestedCount) {
                matched.push_back(nearest);
            }
        }
        std::sort(matched.begin(), matched.end());
        result[entry.first] = std::move(matched);
    }
    return result;
}

bool CaptureDataManager::GetAdjacentTime(std::vector<ros::Time>::const_iterator reference,
                                         std::vector<ros::Time>& stamps, ros::Time& out)
{
    if (stamps.empty()) {
        return false;
    }
    // Both stamps are turned into whole nanoseconds so their distance is a single subtraction.
    const int64_t target = static_cast<int64_t>(reference->sec) * 1000000000LL + reference->nsec;
    size_t best = 0;
    uint64_t bestDistance = std::numeric_limits<uint64_t>::max();
    for (size_t index = 0; index < stamps.size(); ++index) {
        const int64_t value = static_cast<int64_t>(stamps[index].sec) * 1000000000LL + stamps[index].nsec;
        const uint64_t distance =
            static_cast<uint64_t>(target > value ? target - value : value - target);
        // With equal distances the later index wins. For a target of 10.0 s and stamps at 9.9 s
        // and 10.1 s, 10.1 s is chosen.
        if (distance <= bestDistance) {
            bestDistance = distance;
            best = index;
        }
    }
    out = stamps[best];
    // The chosen stamp is removed, so repeated calls never return the same stamp twice.
    stamps.erase(stamps.begin() + static_cast<ptrdiff_t>(best));
    return true;
}

QVector<QImage> CaptureDataManager::GetImages(const std::string& topic, const std::vector<ros::Time>& stamps)
{
    DataHandlerBase* handler = Handler(topic);
    if (handler == nullptr) {
        return {};
    }
    return handler->GetImages(stamps).toVector();
}

QString CaptureDataManager::ExportFolderName(const ros::Time& time, int count)
{
    // Nanoseconds are truncated to milliseconds: sec 1 and nsec 999999999 give 1999.
    const uint64_t milliseconds = (static_cast<uint64_t>(time.sec) * 1000000000ULL + time.nsec) / 1000000ULL;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(milliseconds), Qt::LocalTime);
    return local.toString("yyyy-MM-dd hh:mm:ss.zzz") + "-" + QString::number(count);
}

bool CaptureDataManager::SaveData(const QVector<QString>& topics, const QString& path)
{
    QDir current;
    if (!current.exists(path) && !current.mkdir(path)) {
        ShowMessageBox("Failed to mkdir ", path);
        return false;
    }
    const QString folder = path + "/" + ExportFolderName(captureTime, requestedCount);
    if (!current.exists(folder) && !current.mkdir(folder)) {
        ShowMessageBox("Failed to save ", "Failed to Save" + folder);
        return false;
    }
    // Each handler's save counts as requestedCount images. Progress is reported as saved out of
    // topics times count.
    needNumber = topics.size() * requestedCount;
    saveNumber = 0;
    emit SendSaveDataStatusUpdate(0, needNumber);
    // Paints the progress tip before the writers start; the manager may go meanwhile.
    const QPointer<CaptureDataManager> self(this);
    QCoreApplication::processEvents();
    if (!self) {
        return false;
    }
    for (const QString& topicName : topics) {
        const std::string topic = topicName.toStdString();
        DataHandlerBase* handler = Handler(topic);
        if (handler == nullptr) {
            continue;
        }
        // Using the handler as the context drops these connections when the handler is destroyed.
        // The handler's save signals reach it queued from the writer thread, so these lambdas run
        // in the handler's thread.
        connect(handler, &DataHandlerBase::DataSaveFinished, handler, [this]() {
            saveNumber += requestedCount;
            emit SendSaveDataStatusUpdate(saveNumber, needNumber);
        }, Qt::DirectConnection);
        connect(handler, &DataHandlerBase::DataSaveFailed, handler,
                [this, topic](SaveErrorType error, const QString& failedPath) {
                    emit SendSaveDataFailed(topic, error, failedPath);
                }, Qt::DirectConnection);
        handler->SaveData(folder);
    }
    return true;
}

void CaptureDataManager::ShowMessageBox(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title, text);
    box.setModal(true);
    // Points at a local box, valid only while exec runs. Other methods may close it through this
    // pointer.
    messageBox = &box;
    // The box runs an event loop of its own in which the manager may be destroyed (with the
    // tool); its destructor closes the box, and nothing of it may be touched afterwards.
    const QPointer<CaptureDataManager> self(this);
    box.exec();
    // If the manager was destroyed during exec, no member may be touched.
    if (self) {
        messageBox = nullptr;
    }
}

void CaptureDataManager::CloseMessageBox()
{
    if (messageBox != nullptr) {
        messageBox->done(0);
    }
}

} // namespace tarnview
