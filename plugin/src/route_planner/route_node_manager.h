#ifndef TARNVIEW_ROUTE_PLANNER_ROUTE_NODE_MANAGER_H
#define TARNVIEW_ROUTE_PLANNER_ROUTE_NODE_MANAGER_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <OgreSceneManager.h>
#include <OgreVector.h>
#include <QMetaType>
#include <QString>
#include <geometry_msgs/Point.h>
#include <ros/ros.h>
#include <rviz/panel.h>
#include <tf2_msgs/TFMessage.h>

class QEvent;
class QMouseEvent;
class QWidget;

namespace Ogre {
class Camera;
class SceneNode;
}  // namespace Ogre

namespace rviz {
class DisplayContext;
class MovableText;
class RenderPanel;
class ViewportMouseEvent;
}  // namespace rviz

namespace tarnview {

// One route of the planner's list. Map coordinates (scene plus the map offset) are kept in
// double: at map offsets of millions of metres a float loses decimetres to metres, and these
// values go to the planner, into the marker texts and back into the editor's texts.
struct RouteData {
    // Per via point: the id of its text marker and its flag node (null until placed).
    std::vector<std::pair<int, Ogre::SceneNode*>> wayPointNodes;
    // Per via point, in map coordinates; as long as wayPointNodes.
    std::vector<geometry_msgs::Point> wayPointPositions;
    // Per via point: whether it has been given a position; as long as wayPointNodes.
    std::vector<bool> wayPointPlaced;
    uint32_t id = 0;
    Ogre::SceneNode* endPointNode = nullptr;
    geometry_msgs::Point endPoint;
    bool isDisplay = false;
    int highLightIndex = -1;
    Ogre::SceneNode* highLightNode = nullptr;
};

struct RouteAndPointIndex {
    int routeIndex = -1;
    int pointIndex = -1;  // -1: the end point
};

bool IsProcessMouseEventArgsValid(rviz::ViewportMouseEvent& event);
bool IsScaleAndRotateNodeArgsValid(rviz::DisplayContext* context, Ogre::Camera* camera);

// The 3D side of the route planner panel: route records in step with the panel's list
// rows, their flags and text markers in the 3D view, picking of ground points with the mouse
// and paced sending of a route (or a request to clear it) on threads of its own.
//
// Threads: everything but the two sending threads runs on rviz's GUI thread (rviz's calls,
// Qt events, the scene listener and the "tf" callback from rviz's default queue). The
// sending threads work on copies of the points and touch only their publishers; a new
// request of a kind first joins the previous thread of that kind, the destructor both, and
// it then waits (bounded) until roscpp has written out the points they published.
class RouteNodeManager : public rviz::Panel {
    Q_OBJECT
public:
    explicit RouteNodeManager(QWidget* parent = nullptr);
    ~RouteNodeManager() override;

    void onInitialize() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Route records, indexed like the panel's rows. Bad indices are ignored silently.
    void CreateRouteData(unsigned int routeIndex);
    void DeleteRouteData(unsigned int routeIndex);
    void AddWayPoint(int pointIndex, int routeIndex);
    void DeleteWayPoint(int pointIndex, int routeIndex);
    void DeleteEndPoint(int routeIndex);
    void UpdateDisplayRoutePoint(int routeIndex, bool display) const;

    void StartSelectRoutePoint(int pointIndex, int routeIndex);
    void QuitSelectRoutePoint(int pointIndex, int routeIndex);
    void QuitSelectRoutePoint();

    // Places a point given in map coordinates (a typed point), keeping them exactly.
    void MakeFlag(int routeIndex, int pointIndex, const geometry_msgs::Point& mapPoint);
    // Places a point given in scene coordinates (a picked point).
    virtual void MakeFlag(int routeIndex, int pointIndex, const Ogre::Vector3& scenePoint, Ogre::Camera* camera);

    void PublishRouteData(int routeIndex);
    void PublishClearRouteData(int routeIndex);

    void SetCameraViewLookAtFixedFrame(const QString& frame) const;
    void SetCurrentIndex(int routeIndex, int pointIndex);
    int GetCurrentRouteIndex() const { return currentRouteIndex; }
    int GetCurrentPointIndex() const { return currentPointIndex; }
    bool GetIsMouseVisualArea() const { return isMouseVisualArea; }
    bool IsFloating() const;
    void SetRenderPanelFocus() const;

    // Map coordinates of a placed point (pointIndex -1: the end point); false when the
    // indices are bad or the point was never placed.
    bool GetMapPoint(int routeIndex, int pointIndex, geometry_msgs::Point& point) const;

    // Read access for the panel and the tests.
    const std::vector<std::unique_ptr<RouteData>>& GetRouteData() const { return routeData; }
    const std::map<std::string, Ogre::SceneNode*>& GetFlagNodeMap() const { return flagNodeMap; }
    Ogre::SceneNode* GetMouseTextNode() const { return mouseTextNode; }
    uint32_t GetNextId() const { return nextId; }
    bool GetIsSelecting() const { return isSelecting; }

    // Constant on-screen size of the flags: 17 px per mesh unit in a top-down orthographic
    // view, as if 70 units away in the others; -1 when it cannot be computed.
    float GetScaleFactor(Ogre::SceneNode* node, Ogre::Camera* camera) const;
    void ScaleAndRotateNode(Ogre::SceneNode* node, Ogre::Camera* camera) const;

    // Runs on every scene-graph update; works on every 5th and for the main view only.
    class RouteNodeManagerListener : public Ogre::SceneManager::Listener {
    public:
        RouteNodeManagerListener(RouteNodeManager* owner, std::vector<std::unique_ptr<RouteData>>* routes,
                                 rviz::DisplayContext* context, Ogre::Camera* selectionRectCamera);
        void postUpdateSceneGraph(Ogre::SceneManager* source, Ogre::Camera* camera) override;

    private:
        void UpdateSceneNodeGraph(Ogre::Camera* camera, Ogre::SceneNode* node, int id,
                                  const RouteAndPointIndex& index, bool isDisplay);

        RouteNodeManager* owner;
        std::vector<std::unique_ptr<RouteData>>* routes;
        uint64_t updateCount = 0;
        uint32_t updateInterval = 5;
        rviz::DisplayContext* context;
        Ogre::Camera* selectionRectCamera;
        // The missing camera is reported once: the listener runs at rviz's frame rate.
        bool missingCameraLogged = false;
    };

Q_SIGNALS:
    void SendMakeFlag(Ogre::Vector3 position);
    void SendVisualAreaFocusOut();

private Q_SLOTS:
    void OnFixedFrameChanged();

protected:
    // rviz's display context (the visualization manager); null until onInitialize.
    rviz::DisplayContext* context_ = nullptr;

    bool CheckRouteDataVectorIndex(int routeIndex) const;
    bool CheckRouteDataIndex(int pointIndex, int routeIndex) const;
    bool CheckMakePointFlagParameters(int routeIndex, Ogre::Camera* camera) const;

private:
    void GetTfMsgBack(const tf2_msgs::TFMessage& msg);

    Ogre::SceneNode* CreateNode(const std::string& mesh);
    Ogre::SceneNode* CreateTextNode(const std::string& text);
    bool CreateFlagNodePoint();
    void DeleteFlagNodePoint();
    void DestroyNode(Ogre::SceneNode* node) const;
    void SetNodeVisible(Ogre::SceneNode* node, bool visible) const;
    void HidePickingNodes();

    // Places a point at the scene position `scenePoint` with the map coordinates `mapPoint`.
    void PlacePoint(int routeIndex, int pointIndex, const Ogre::Vector3& scenePoint,
                    const geometry_msgs::Point& mapPoint, Ogre::Camera* camera);
    void MakeWayPointFlag(int routeIndex, int pointIndex, const Ogre::Vector3& scenePoint,
                          const geometry_msgs::Point& mapPoint, Ogre::Camera* camera);
    void MakeEndPointFlag(int routeIndex, const Ogre::Vector3& scenePoint, const geometry_msgs::Point& mapPoint,
                          Ogre::Camera* camera);
    // Moves the flag held in `node` to `scenePoint`, first making it from `mesh` (scaled to
    // `camera`) when it has none, and shows it with its text (marker `id`, point `pointIndex`).
    // Logs and leaves `node` null when the flag cannot be made.
    void ShowFlagAt(Ogre::SceneNode*& node, const std::string& mesh, const Ogre::Vector3& scenePoint,
                    Ogre::Camera* camera, int id, int pointIndex, const geometry_msgs::Point& mapPoint);

    void ShowInfo(const Ogre::SceneNode& node, int id, int pointIndex, const geometry_msgs::Point& mapPoint) const;
    void DeleteInfo(int id) const;
    void UpdateRoutePointPosition(const std::unique_ptr<RouteData>& route) const;
    void DeleteHighLightPoint(int routeIndex);
    void DeleteAllPoint();

    void RenderPanelFocusOutEventHandler();
    void RenderPanelMouseMoveEventHandler();
    void RenderPanelMouseEventHandler(QMouseEvent* event);
    int ProcessMouseEvent(rviz::ViewportMouseEvent& event);

    void SendRoutePoints(const std::vector<geometry_msgs::Point>& wayPoints, const geometry_msgs::Point& endPoint);
    void ClearRoutePoints(const std::vector<geometry_msgs::Point>& wayPoints, const geometry_msgs::Point& endPoint);

    // All of these are GUI-thread state (see the class comment).
    uint32_t tfStamp[2] = {0, 0};
    Ogre::SceneManager* sceneManager = nullptr;
    rviz::RenderPanel* renderPanel = nullptr;
    QWidget* mainWindow = nullptr;
    QWidget* parentDock = nullptr;  // the panel's parent (its dock) at initialisation
    std::vector<std::unique_ptr<RouteData>> routeData;
    std::map<std::string, Ogre::SceneNode*> flagNodeMap;
    std::string wayFlagMesh = "package://tarnview/media/RouteWayFlag.dae";
    std::string highLightFlagMesh = "package://tarnview/media/RouteWayFlagHighLight.dae";
    std::string endFlagMesh = "package://tarnview/media/RouteEndFlag.dae";
    Ogre::SceneNode* mouseTextNode = nullptr;
    std::unique_ptr<rviz::MovableText> mouseText;
    ros::NodeHandle nodeHandle;
    ros::Publisher markerPublisher;
    ros::Subscriber tfSubscriber;
    uint32_t nextId = 0;
    QString markerNamespace = "PointText";
    std::unique_ptr<RouteNodeManagerListener> sceneListener;
    Ogre::Camera* selectionRectCamera = nullptr;
    std::string fixedFrame = "map";
    int lastMouseX = 0;
    int lastMouseY = 0;
    bool isMouseVisualArea = false;
    bool isSelecting = false;
    int currentPointIndex = -1;
    int currentRouteIndex = -1;
    // Publishers may be used from any thread; each sending thread uses only its own.
    ros::NodeHandle clearNodeHandle;
    ros::Publisher clearPublisher;
    ros::NodeHandle wayPointNodeHandle;
    ros::Publisher wayPointPublisher;
    ros::NodeHandle endPointNodeHandle;
    ros::Publisher endPointPublisher;
    std::thread sendThread;   // started and joined on the GUI thread only
    std::thread clearThread;  // started and joined on the GUI thread only
};

}  // namespace tarnview

Q_DECLARE_METATYPE(Ogre::Vector3)

#endif
