/*
 * Declares the capture coordinator. It builds its handlers from type-keyed factories, owns one
 * handler per topic name, and exposes the state of the last capture (the topic types, status,
 * reference topic and capture time) through read-only accessors.
 */
#ifndef TARNVIEW_CAPTURE_MULTISENSOR_DATA_CAPTURE_DATA_MANAGER_H
#define TARNVIEW_CAPTURE_MULTISENSOR_DATA_CAPTURE_DATA_MANAGER_H

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <ros/time.h>

#include "capture_multisensor_data/data_handler_base.h"

class QMessageBox;

namespace rviz {
class DisplayContext;
}

namespace tarnview {

// Runs one capture at a time on the GUI thread: one handler per topic of the requested
// sensor types, checked every 300 ms until every shown topic holds more messages than
// requested; then matches the stamps to the slowest topic and exports the selection.
class CaptureDataManager : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<DataHandlerBase>()>;

    CaptureDataManager(QObject* parent, rviz::DisplayContext* context);
    ~CaptureDataManager() override;

    void Init();
    void RegisterDataHandler(const std::string& type, Factory factory);

    QStringList GetTopicList(const QString& type) const;
    CaptrueStatus StartCapture(const QMap<QString, QString>& types, int count);
    void StopCapture();

    std::map<std::string, std::vector<ros::Time>> GetCaptureDataHeaderStamps();
    std::map<std::string, std::vector<ros::Time>> GetSyncCaptureDataHeaderStamps();
    // Takes the stamps by reference because it removes the one it returns.
    static bool GetAdjacentTime(std::vector<ros::Time>::const_iterator reference, std::vector<ros::Time>& stamps,
                                ros::Time& out);
    QVector<QImage> GetImages(const std::string& topic, const std::vector<ros::Time>& stamps);

    bool SaveData(const QVector<QString>& topics, const QString& path);
    void ShowMessageBox(const QString& title, const QString& text);
    void CloseMessageBox();

    // The folder name of an export: capture time as local "yyyy-MM-dd hh:mm:ss.zzz", "-", count.
    static QString ExportFolderName(const ros::Time& captureTime, int count);

    // Holds only topics that had a factory in the last StartCapture.
    const std::map<std::string, std::string>& TopicTypes() const { return topicTypes; }
    CaptrueStatus Status() const { return status; }
    const std::string& ReferenceTopic() const { return referenceTopic; }
    ros::Time CaptureTime() const { return captureTime; }
    DataHandlerBase* Handler(const std::string& topic) const;

signals:
    void SendCaptureFinished();
    void SendCaptureStatusUpdate(CaptrueStatus status, int32_t percentage = -1);
    void SendSaveDataStatusUpdate(int32_t saveNumber, int32_t needNumber);
    void SendSaveDataFailed(const std::string& topic, SaveErrorType error, const QString& path);

public slots:
    void CheckCaptureData();
    void UpdateCaptureStatus();

private:
    // Stays CaptureFinished until the first capture starts.
    CaptrueStatus status = CaptureFinished;
    rviz::DisplayContext* displayContext;
    QTimer checkTimer;
    // Stays 0 until a capture is accepted; both progress and export divide by or multiply with it.
    int32_t requestedCount = 0;
    std::map<std::string, Factory> factories;
    std::map<std::string, std::unique_ptr<DataHandlerBase>> handlers;
    std::map<std::string, std::string> topicTypes;
    // Per shown topic, whether its handler reported capture status 1 on the last check.
    QMap<std::string, bool> timeoutFlags;
    QMap<std::string, int> messageCounts;
    // Not null only while ShowMessageBox's box is open.
    QMessageBox* messageBox = nullptr;
    // The topic with the fewest messages at the last progress check. Its stamps drive the matching
    // of the others.
    std::string referenceTopic;
    ros::Time captureTime;
    // The number of images the current export expects, and the number done so far.
    int32_t needNumber = 0;
    int32_t saveNumber = 0;
    const int32_t progressScale = 100;
};

} // namespace tarnview

// Together with the registration in the constructor, this lets CaptrueStatus travel in queued
// signals.
Q_DECLARE_METATYPE(tarnview::CaptrueStatus)

#endif
