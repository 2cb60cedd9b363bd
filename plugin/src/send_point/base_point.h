#ifndef TARNVIEW_SEND_POINT_BASE_POINT_H
#define TARNVIEW_SEND_POINT_BASE_POINT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <OgreSceneManager.h>
#include <OgreVector.h>
#include <geometry_msgs/PointStamped.h>
#include <ros/ros.h>
#include <rviz/tool.h>
#include <std_msgs/ColorRGBA.h>
#include <tf2_msgs/TFMessage.h>

#include "common/module_log.h"

namespace Ogre {
class Camera;
class ColourValue;
class SceneNode;
}  // namespace Ogre

namespace rviz {
class MovableText;
class ToolManager;
class VectorProperty;
class ViewportMouseEvent;
}  // namespace rviz

namespace tarnview {

// One placed flag: the flag mesh and, above it, a caption with the point's map
// coordinates. Both nodes are children of the scene's root node.
class CoordinateNode {
public:
    // Refers to the tool's mesh name, visibility bit and caption colour; builds nothing yet.
    CoordinateNode(std::string& flagMesh, Ogre::SceneManager* sceneManager, unsigned int& visibilityBit,
                   std_msgs::ColorRGBA& textColor);
    ~CoordinateNode();
    CoordinateNode(const CoordinateNode&) = delete;
    CoordinateNode& operator=(const CoordinateNode&) = delete;

    // Builds the hidden flag node and the collapsed caption node; each failure is logged
    // and leaves the node incomplete.
    void Init();
    // Moves both nodes to `position` and writes its caption (with the map offsets when set).
    void SetPosition(const Ogre::Vector3& position);
    void SetScale(Ogre::Vector3 scale);
    void SetVisible(bool visible);

    Ogre::SceneNode* GetFlagNode() const { return flagNode; }
    Ogre::SceneNode* GetTextNode() const { return textNode; }
    const rviz::MovableText* GetCaption() const { return caption; }

private:
    std::string& mesh;
    Ogre::SceneNode* flagNode = nullptr;
    Ogre::SceneNode* textNode = nullptr;
    rviz::MovableText* caption = nullptr;
    Ogre::ColourValue* captionColour = nullptr;
    Ogre::SceneManager* sceneManager = nullptr;
    unsigned int& visibility;
    std_msgs::ColorRGBA& colour;
};

// Base of the point tools: a flag that follows the mouse over the ground plane (z = 0 of
// the fixed frame) while the tool is active, placing of points with a left press in the
// fixed frame "map", flags of constant screen size that turn with the camera, and removal
// of all placed flags on any "ClearPoints" message.
//
// Threads: everything runs on rviz's GUI thread (rviz's calls, the scene listener, the
// frame manager's signal and the default callback queue that rviz serves there), so the
// flag list has no lock.
class BasePoint : public rviz::Tool {
    Q_OBJECT
public:
    BasePoint();
    ~BasePoint() override;

    void onInitialize() override;
    void activate() override;
    void deactivate() override;
    int processMouseEvent(rviz::ViewportMouseEvent& event) override;

    // Leaves a flag at `point`; placing tools publish the point first, then call this.
    virtual void MakeFlag(const Ogre::Vector3& point, Ogre::Camera* camera);

    // Scale that keeps a flag's size on screen: 17 px per mesh unit in a top-down
    // orthographic view, as if 70 units away in the others; -1 when it cannot be computed.
    float GetScaleFactor(Ogre::SceneNode* node, Ogre::Camera* camera) const;
    void ScaleAndRotateNode(Ogre::SceneNode* node, Ogre::Camera* camera) const;

    void GetMsgBack(const geometry_msgs::PointStamped& msg);
    void GetTfMsgBack(const tf2_msgs::TFMessage& msg);

    const std::vector<std::unique_ptr<CoordinateNode>>& GetCoordinateNodes() const { return coordinateNodes; }
    Ogre::SceneNode* GetMovingFlagNode() const { return movingFlagNode; }

    // Updates the placed flags after the scene graph of the main view's camera changed;
    // does its work on every 5th call only.
    class BasePointListener : public Ogre::SceneManager::Listener {
    public:
        BasePointListener(BasePoint* owner, std::vector<std::unique_ptr<CoordinateNode>>* flags,
                          rviz::DisplayContext* context);
        void postUpdateSceneGraph(Ogre::SceneManager* source, Ogre::Camera* camera) override;

    private:
        BasePoint* owner;
        std::vector<std::unique_ptr<CoordinateNode>>* flags;
        uint64_t updateCount = 0;
        uint32_t updateInterval = 5;
        rviz::DisplayContext* context;
    };

private Q_SLOTS:
    void OnFixedFrameChanged();

protected:
    Ogre::SceneNode* CreateNode(const std::string& mesh);
    // Publishes the scene point as map coordinates (plus the offsets when both are set) on
    // `publisher`, then leaves the flag at the scene point.
    void SendPointAndMakeFlag(ros::Publisher& publisher, const Ogre::Vector3& point, Ogre::Camera* camera);
    void DestroyFlags();

    uint32_t tfStamp[2] = {0, 0};
    Ogre::SceneNode* movingFlagNode = nullptr;
    Ogre::Entity* movingFlagEntity = nullptr;
    unsigned int visibilityBit = 0;
    std::string flagMesh = "package://tarnview/media/flag.dae";
    rviz::VectorProperty* pointProperty = nullptr;
    ros::NodeHandle nodeHandle;
    ros::Subscriber clearPointsSubscriber;
    ros::Subscriber tfSubscriber;
    std_msgs::ColorRGBA textColor;
    std::vector<std::unique_ptr<CoordinateNode>> coordinateNodes;
    std::unique_ptr<BasePointListener> sceneListener;
    std::string fixedFrame = "map";
    rviz::ToolManager* toolManager = nullptr;
};

// The log lines of the point tools.
inline constexpr char kSendPointModule[] = "SendPoint";
inline constexpr ModuleLog LogSendPoint{kSendPointModule};

}  // namespace tarnview

#endif
