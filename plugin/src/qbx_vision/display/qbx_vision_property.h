#ifndef TARNVIEW_QBX_VISION_DISPLAY_QBX_VISION_PROPERTY_H
#define TARNVIEW_QBX_VISION_DISPLAY_QBX_VISION_PROPERTY_H

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <rviz/properties/property.h>

#include "qbx_vision/pipeline/ipp_parameters.h"

namespace Ogre {
class SceneManager;
class SceneNode;
} // namespace Ogre

namespace rviz {
class Config;
class Display;
class DisplayContext;
class StatusList;
} // namespace rviz

namespace tarnview {

class FrequencyTool;
class ImageRender;
class IppNode;
class MessageHandler;
class RunningStatusTool;
class VideoControlWidget;
class VideoHandler;
class VisionProperty;

// One cell of the vision display's wall: a row of rviz's display tree, the root of the
// cell's property tree, and the owner of the cell's whole pipeline (settings, renderer,
// synchronisation node, monitors, video handler and one perception handler per overlay
// type of overlay_inputs.h), built in that order and released in the reverse order. The components reach each
// other through this item's holders, which therefore never move, and talk only through
// the connections made once by InitConnection.
// GUI thread only; the node's and the decoders' threads reach the components through
// queued signals, the renderer's one-frame hand-over and the IppParameters mutex.
class QbxVisionProperty : public rviz::Property {
    Q_OBJECT
public:
    QbxVisionProperty(const QString& name = QString(), const QVariant& defaultValue = QVariant(),
                      const QString& description = QString(), rviz::Property* parent = nullptr,
                      const char* changedSlot = nullptr, QObject* receiver = nullptr);
    ~QbxVisionProperty() override;

    void Initialize(VideoControlWidget* videoControlWidget, rviz::DisplayContext* context, rviz::Display* display,
                    Ogre::SceneNode* sceneNode, Ogre::SceneManager* sceneManager);
    void Update();
    void SetTopic(const QString& topic, const QString& datatype);
    rviz::StatusList* GetGlobalStatusList() const;
    QColor GetBackgroundColor() const;
    QColor GetForegroundColor(const rviz::StatusList* list) const;
    QFont GetDisplayFont() const;
    QIcon GetDisplayDecoration(const rviz::StatusList* list) const;
    void OnEnable();
    void OnDisable();
    void InitConnection() const;

    QVariant getViewData(int column, int role) const override;
    void load(const rviz::Config& config) override;

    // The pipeline, for the display and for inspection.
    VisionProperty* GetVisionProperty() const { return visionProperty.get(); }
    ImageRender* GetImageRender() const { return imageRender.get(); }
    IppNode* GetIppNode() const { return ippNode.get(); }
    VideoHandler* GetVideoHandler() const { return videoHandler.get(); }
    IppParameters* GetIppParameters() const { return ippParameters.get(); }

signals:
    void ResetDisplaySignal();
    void RenderContextSignal() const;
    void EnableDisplay();
    void DisableDisplay();

public slots:
    void ResetDisplay();
    void RenderContext() const;
    void ClearImageDisplay();
    void UpdateVisionName(const QString& topicName);
    void SetVisionName(const QString& name);
    QString GetVisionName();

private:
    void RegisterAllMetaType() const;
    void InitVisionPropertyConnection() const;
    void InitVideoHandlerConnection() const;
    void InitMessageHandlerConnection() const;
    void InitIppNodeConnection() const;
    void InitFrequencyToolConnection() const;
    void InitIppNodeSelfConnection() const;
    void InitImageRenderConnection() const;
    void InitQbxVisionPropertyConnection() const;

    const int32_t colorRed = 40;
    const int32_t colorGreen = 120;
    const int32_t colorBlue = 197;
    const QColor itemColor;
    // Filled by Initialize in this order; released in the reverse order.
    std::unique_ptr<IppParameters> ippParameters;
    std::unique_ptr<VisionProperty> visionProperty;
    std::unique_ptr<ImageRender> imageRender;
    std::unique_ptr<IppNode> ippNode;
    std::unique_ptr<FrequencyTool> frequencyTool;
    std::unique_ptr<RunningStatusTool> runningStatusTool;
    std::unique_ptr<VideoHandler> videoHandler;
    // One per overlay type with its input's id, in the table's order; each hands its
    // messages to ippNode.
    std::vector<std::pair<MessageId, std::unique_ptr<MessageHandler>>> messageHandlers;
    QString visionName;
};

} // namespace tarnview

#endif
