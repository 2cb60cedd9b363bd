/*
 * Lets the user place route flags in the rviz view and publishes them. StartSelectRoutePoint
 * begins picking; eventFilter then moves a flag and a hint text to the ground point under the
 * cursor. A left click in the map frame stores the point, while a right click, Esc or a loss of
 * focus cancels. Each route keeps parallel way-point vectors and an end point in map coordinates
 * (double), shown shifted by the offsetX/offsetY parameters. A scene listener rescales the flags
 * and refreshes their text markers, and worker threads publish copies of routes point by point.
 */
#include "route_planner/route_node_manager.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <new>

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreQuaternion.h>
#include <OgreRenderWindow.h>
#include <OgreSceneNode.h>
#include <OgreViewport.h>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <geometry_msgs/PointStamped.h>
#include <ros/poll_manager.h>
#include <rviz/display_context.h>
#include <rviz/frame_manager.h>
#include <rviz/geometry.h>
#include <rviz/mesh_loader.h>
#include <rviz/ogre_helpers/apply_visibility_bits.h>
#include <rviz/ogre_helpers/movable_text.h>
#include <rviz/render_panel.h>
#include <rviz/view_controller.h>
#include <rviz/view_manager.h>
#include <rviz/viewport_mouse_event.h>
#include <rviz/visualization_manager.h>
#include <rviz/window_manager_interface.h>
#include <visualization_msgs/Marker.h>

#include "common/flag_scale.h"
#include "common/logger.h"
#include "common/utils.h"
#include "route_planner/route_planner_log.h"

namespace tarnview {

namespace {

// These keys index flagNodeMap for the two picking flags that follow the cursor. Placed route
// flags are kept in RouteData instead.
const char* const kWayFlagKey = "Way Flag";
const char* const kEndFlagKey = "End Flag";
// This 33 ms pause follows each way point. A route with 3 way points therefore spends about 99 ms
// before its end point is published.
constexpr auto kPointPause = std::chrono::microseconds(33000);
// How long the destructor waits at most for the points sent last to leave the publishers.
constexpr auto kSentPointsLeaveLimit = std::chrono::seconds(2);

// Logs at Debug level. The per-frame scaling checks use it, so a missing camera or view does not
// flood the error log.
void LogDebug(const std::string& text)
{
    LogRoutePlanner(Tarn::Debug, text);
}

// Reads both map offsets; false (no shift at all) unless both can be read.
bool ReadOffsets(double& offsetX, double& offsetY)
{
    ros::NodeHandle nh;
    // The && stops at the first missing parameter, so offsetX may already have been written when
    // false is returned.
    return nh.getParam("offsetX", offsetX) && nh.getParam("offsetY", offsetY);
}

// Scene position (float) of a map point: the offset is taken off in double first.
Ogre::Vector3 SceneOfMap(const geometry_msgs::Point& map)
{
    double offsetX = 0.0;
    double offsetY = 0.0;
    // Resetting both values undoes a partial read, so a half-read pair never shifts only x.
    if (!ReadOffsets(offsetX, offsetY)) {
        offsetX = 0.0;
        offsetY = 0.0;
    }
    // The subtraction is done in double before the cast. For example, map x 500012.123 with
    // offsetX 500000 gives 12.123f, while a float near 500012 only steps by about 0.03.
    return Ogre::Vector3(static_cast<float>(map.x - offsetX), static_cast<float>(map.y - offsetY),
                         static_cast<float>(map.z));
}

// Map coordinates (double) of a scene position.
geometry_msgs::Point MapOfScene(const Ogre::Vector3& scene)
{
    geometry_msgs::Point map;
    // The float scene values widen to double. The offsets are added back only when both can be
    // read, which mirrors the zero fallback in SceneOfMap.
    map.x = scene.x;
    map.y = scene.y;
    map.z = scene.z;
    double offsetX = 0.0;
    double offsetY = 0.0;
    if (ReadOffsets(offsetX, offsetY)) {
        map.x += offsetX;
        map.y += offsetY;
    }
    return map;
}

void PublishSequence(ros::Publisher& wayPublisher, ros::Publisher& endPublisher,
                     const std::vector<geometry_msgs::Point>& wayPoints, const geometry_msgs::Point& endPoint)
{
    try {
        // One message is reused for the whole sequence, and only its point changes between
        // publishes.
        geometry_msgs::PointStamped msg;  // seq 0, stamp 0, empty frame id
        for (const geometry_msgs::Point& point : wayPoints) {
            msg.point = point;
            wayPublisher.publish(msg);
            // The pause follows every way point, including the last, so the end point also trails
            // the last way point by one pause.
            std::this_thread::sleep_for(kPointPause);
        }
        // The end point is always published after every way point. When one publisher is passed
        // for both roles, the whole sequence goes to a single topic.
        msg.point = endPoint;
        endPublisher.publish(msg);
    } catch (const std::exception& e) {
        LogRoutePlanner(Tarn::Error, std::string(Tarn::kUnexpectedExceptionWithInfo) + e.what());
    } catch (...) {
        LogRoutePlanner(Tarn::Error, Tarn::kUnexpectedException);
    }
}

// roscpp does not write a message out in publish(): its poll thread takes it from the
// publisher's queue to the subscriber connections (in-process ones too) and writes it to
// their sockets. A publisher whose topic is unadvertised before that drops it. Waits until
// the poll thread has begun three rounds since the call: the first may have begun earlier,
// the second takes everything published before the call, the poll between them and the third
// writes it. The poll thread is woken meanwhile, so this takes well under a millisecond on an
// idle machine. False when `limit` passed first (roscpp stopping, or a machine this busy).
bool WaitUntilPublishedMessagesLeft(std::chrono::steady_clock::duration limit)
{
    struct Rounds {
        std::mutex mutex;
        std::condition_variable begun;
        uint64_t count = 0;  // guarded by mutex
    };
    // The listener lambda holds its own shared_ptr to the counter, so a poll round that calls it
    // after removal still finds the counter alive.
    const auto rounds = std::make_shared<Rounds>();
    const ros::PollManagerPtr& pollManager = ros::PollManager::instance();
    const boost::signals2::connection listener = pollManager->addPollThreadListener([rounds] {
        {
            std::lock_guard<std::mutex> lock(rounds->mutex);
            ++rounds->count;
        }
        rounds->begun.notify_all();
    });
    // Rounds are counted from the listener's registration just above. The deadline is taken only
    // after that.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool left = false;
    {
        std::unique_lock<std::mutex> lock(rounds->mutex);
        // Each pass wakes the poll thread, then waits up to 20 ms, or until the deadline, for the
        // count to change. For example, passes may see the count go 0→1, 1→2, 2→3, after which
        // left turns true.
        while (!left && std::chrono::steady_clock::now() < deadline) {
            const uint64_t seen = rounds->count;
            // The mutex is released while signalling, so the listener on the poll thread can take
            // it in the meantime.
            lock.unlock();
            pollManager->getPollSet().signal();  // ends its wait in poll()
            lock.lock();
            rounds->begun.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() +
                                                                  std::chrono::milliseconds(20)),
                                     [&] { return rounds->count != seen; });
            // The count may jump by more than one between passes, so the test is >= rather than an
            // exact match. If the deadline arrives at a count of 2, the function returns false.
            left = rounds->count >= 3;
        }
    }
    // A round still calling the listener after this finds `rounds` alive: they share it.
    pollManager->removePollThreadListener(listener);
    return left;
}

}  // namespace

// A missing viewport or camera is logged as an error. ProcessMouseEvent then only asks for a
// render and moves nothing.
bool IsProcessMouseEventArgsValid(rviz::ViewportMouseEvent& event)
{
    if (event.viewport == nullptr) {
        LogRoutePlanner(Tarn::Error, "RouteNodeManager: viewport is nullptr");
        return false;
    }
    if (event.viewport->getCamera() == nullptr) {
        LogRoutePlanner(Tarn::Error, "RouteNodeManager: camera is nullptr");
        return false;
    }
    return true;
}

// Each check depends on the one before it: the camera, its viewport, the context, the view
// manager, then the current view controller. The first one missing is logged at Debug level and
// stops the scaling.
bool IsScaleAndRotateNodeArgsValid(rviz::DisplayContext* context, Ogre::Camera* camera)
{
    if (camera == nullptr) {
        LogDebug("RouteNodeManager: camera is nullptr");
        return false;
    }
    if (camera->getViewport() == nullptr) {
        LogDebug("RouteNodeManager: no view port for selection rect camera.try moving the mouse to the 3D "
                 "visualization area to update the display.");
        return false;
    }
    if (context == nullptr) {
        LogDebug("RouteNodeManager: context is nullptr.");
        return false;
    }
    if (context->getViewManager() == nullptr) {
        LogDebug("RouteNodeManager: view_manager is nullptr.");
        return false;
    }
    if (context->getViewManager()->getCurrent() == nullptr) {
        LogDebug("RouteNodeManager: view controller is nullptr.");
        return false;
    }
    return true;
}

// ---- construction ------------------------------------------------------------

RouteNodeManager::RouteNodeManager(QWidget* parent) : rviz::Panel(parent)
{
    // The metatype is registered under this name so that Ogre::Vector3 values, such as the one
    // SendMakeFlag carries, can pass through queued signal connections.
    qRegisterMetaType<Ogre::Vector3>("Ogre::Vector3");
    // The marker topic and the tf subscription each use a queue of 1000. The three point
    // publishers below use a queue of 1.
    markerPublisher = nodeHandle.advertise<visualization_msgs::Marker>("SendPoint", 1000);
    tfSubscriber = nodeHandle.subscribe("tf", 1000, &RouteNodeManager::GetTfMsgBack, this);
    // Each point publisher has its own node handle. Only the worker threads started in
    // PublishRouteData and PublishClearRouteData publish on them.
    clearPublisher = clearNodeHandle.advertise<geometry_msgs::PointStamped>("ClearPoints", 1);
    wayPointPublisher = wayPointNodeHandle.advertise<geometry_msgs::PointStamped>("TopicByWayPoint", 1);
    endPointPublisher = endPointNodeHandle.advertise<geometry_msgs::PointStamped>("TopicEndPoint", 1);
}

RouteNodeManager::~RouteNodeManager()
{
    // This is recorded before joining, because joinable() turns false once the join is done. Only
    // a panel that started a send or a clear waits for its last messages.
    const bool sent = sendThread.joinable() || clearThread.joinable();
    // Joining first lets a running send finish its full sequence before the publishers are
    // destroyed together with this object.
    if (sendThread.joinable()) {
        sendThread.join();
    }
    if (clearThread.joinable()) {
        clearThread.join();
    }
    // The route is sent whole: its last point, published just now, leaves before the
    // publishers go with this object.
    if (sent && ros::ok() && !WaitUntilPublishedMessagesLeft(kSentPointsLeaveLimit)) {
        LogRoutePlanner(Tarn::Warn, "RouteNodeManager: the points sent last may not have left before the panel closed");
    }
    // The tf subscription is shut down before the members its callback writes are destroyed.
    tfSubscriber.shutdown();
    if (sceneManager != nullptr) {
        // The text object is detached before mouseText frees it, so the node being destroyed no
        // longer points at it.
        if (mouseTextNode != nullptr) {
            mouseTextNode->detachAllObjects();
            sceneManager->destroySceneNode(mouseTextNode);
            mouseTextNode = nullptr;
        }
        mouseText.reset();
        // These calls go through DestroyNode, which needs sceneManager, so they run only inside
        // this branch.
        DeleteFlagNodePoint();
        DeleteAllPoint();
        // The listener is removed from the scene manager before it is reset, so Ogre is never left
        // calling a freed listener.
        if (sceneListener) {
            sceneManager->removeListener(sceneListener.get());
        }
    }
    sceneListener.reset();
}

void RouteNodeManager::onInitialize()
{
    // Installs a process-wide handler that operator new calls when an allocation fails.
    std::set_new_handler(Tarn::HandleMemoryException);
    context_ = vis_manager_;
    // Without a context nothing else is set up. No node, filter or listener exists after this
    // return.
    if (context_ == nullptr) {
        LogRoutePlanner(Tarn::Error, "RouteNodeManager: context_ is nullptr");
        return;
    }
    sceneManager = context_->getSceneManager();
    if (vis_manager_ != nullptr) {
        renderPanel = vis_manager_->getRenderPanel();
    }
    if (renderPanel != nullptr) {
        // Filters on the render panel, the main window and the parent dock all feed eventFilter.
        // The render panel supplies mouse, key and focus events, and the other two supply Enter
        // events.
        renderPanel->installEventFilter(this);
    }
    if (context_->getWindowManager() != nullptr) {
        mainWindow = context_->getWindowManager()->getParentWindow();
    }
    if (mainWindow != nullptr) {
        // Mouse tracking makes Qt deliver move events even while no button is held.
        mainWindow->setAttribute(Qt::WA_MouseTracking);
        mainWindow->installEventFilter(this);
    }
    parentDock = parentWidget();
    if (parentDock != nullptr) {
        parentDock->installEventFilter(this);
    }
    fixedFrame = context_->getFixedFrame().toStdString();

    // The hint text node starts hidden. It is shown and moved only during picking.
    mouseTextNode = CreateTextNode("Left click to select, right click or Esc to cancel");
    if (mouseTextNode == nullptr) {
        LogRoutePlanner(Tarn::Error, "RouteNodeManager: mouseTextNode is nullptr");
        return;
    }
    // A failure here is logged but setup continues. Every later lookup of the picking flags checks
    // for a missing or null node.
    if (!CreateFlagNodePoint()) {
        LogRoutePlanner(Tarn::Error, "RouteNodeManager::flag node point node failed");
    }
    selectionRectCamera = nullptr;
    if (sceneManager != nullptr) {
        // Ogre's camera map is ordered by name.
        for (const auto& entry : sceneManager->getCameras()) {
            // The first camera whose name contains "SelectionRect" is kept. Without one, the
            // listener logs once and then does nothing.
            if (entry.first.find("SelectionRect") != std::string::npos) {
                selectionRectCamera = entry.second;
                break;
            }
        }
    }
    // fixedFrame is cached here and refreshed through this signal. Its value "map" gates picking,
    // flag display and marker opacity.
    connect(context_->getFrameManager(), SIGNAL(fixedFrameChanged()), this, SLOT(OnFixedFrameChanged()));
    // The listener keeps a raw pointer to routeData and to this panel. This is why the destructor
    // removes it from the scene manager.
    sceneListener = std::make_unique<RouteNodeManagerListener>(this, &routeData, context_, selectionRectCamera);
    if (sceneManager != nullptr) {
        sceneManager->addListener(sceneListener.get());
    }
}

void RouteNodeManager::GetTfMsgBack(const tf2_msgs::TFMessage& msg)
{
    if (!msg.transforms.empty()) {
        // Only the first transform's stamp is kept, and it is reused as the header stamp of every
        // marker. An empty message leaves the previous stamp in place.
        tfStamp[0] = msg.transforms.front().header.stamp.sec;
        tfStamp[1] = msg.transforms.front().header.stamp.nsec;
    }
}

void RouteNodeManager::OnFixedFrameChanged()
{
    if (context_ == nullptr) {
        LogRoutePlanner(Tarn::Error, "RouteNodeManager: context_ is nullptr");
        return;
    }
    fixedFrame = context_->getFixedFrame().toStdString();
}

// ---- nodes -------------------------------------------------------------------

Ogre::SceneNode* RouteNodeManager::CreateNode(const std::string& mesh)
{
    // The mesh must be loaded as a resource before createEntity can find it by name.
    if (!rviz::loadMeshFromResource(mesh)) {
        LogRoutePlanner(Tarn::Error, "RouteNodeManager: failed to load model resource '" + mesh + "'.");
        return nullptr;
    }
    // sceneManager is re-read from the context on every call, so it stays current for DestroyNode
    // as well.
    sceneManager = context_ != nullptr ? context_->getSceneManager() : nullptr;
    if (sceneManager == nullptr) {
        LogRoutePlanner(Tarn::Error, "RouteNodeManager: scene_manager is nullptr.");
        return nullptr;
    }
    Ogre::Entity* entity = sceneManager->createEntity(mesh);
    if (entity == nullptr) {
        LogRoutePlanner(Tarn::Error, "RouteNodeManager: failed to get entity from scene manager. ");
        return nullptr;
    }
    Ogre::SceneNode* root = sceneManager->getRootSceneNode();
    if (root == nullptr) {
        LogRoutePlanner(Tarn::Error, "RouteNodeManager: failed to get root scene node from scene manager. ");
        // The entity is destroyed here, so a failure does not leave an unattached entity in the
        // scene manager.
        sceneManager->destroyEntity(entity);
        return nullptr;
    }
    Ogre::SceneNode* node = root->createChildSceneNode(Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
    node->attachObject(entity);
    // New nodes and their children start hidden, and callers show them when needed.
    // applyVisibilityBits gives the node the context's default visibility bit.
    node->setVisible(false, true);
    rviz::applyVisibilityBits(context_->getDefaultVisibilityBit(), node);
    return node;
}

Ogre::SceneNode* RouteNodeManager::CreateTextNode(const std::string& text)
{
    sceneManager = context_ != nullptr ? context_->getSceneManager() : nullptr;
    if (sceneManager == nullptr) {
        LogRoutePlanner(Tarn::Error, "RouteNodeManager: scene_manager is nullptr.");
        return nullptr;
    }
    Ogre::SceneNode* root = sceneManager->getRootSceneNode();
    if (root == nullptr) {
        LogRoutePlanner(Tarn::Error, "RouteNodeManager: failed to get root scene node from scene manager. ");
        return nullptr;
    }
    Ogre::SceneNode* node = root->createChildSceneNode(Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
    // mouseText owns the text object, and the node only holds a pointer to it. The text is white,
    // size 1.0, and centred horizontally below the node.
    mouseText = std::make_unique<rviz::MovableText>(text, "Liberation Sans", 1.0f, Ogre::ColourValue::White);
    mouseText->setTextAlignment(rviz::MovableText::H_CENTER, rviz::MovableText::V_BELOW);
    node->attachObject(mouseText.get());
    node->setVisible(false, true);
    rviz::applyVisibilityBits(context_->getDefaultVisibilityBit(), node);
    return node;
}

bool RouteNodeManager::CreateFlagNodePoint()
{
    // The map entry is stored even when null. If the way flag fails, the end flag is never
    // attempted.
    flagNodeMap[kWayFlagKey] = CreateNode(wayFlagMesh);
    if (flagNodeMap[kWayFlagKey] == nullptr) {
        LogRoutePlanner(Tarn::Error, "RouteNodeManager::create way flag node failed");
        return false;
    }
    flagNodeMap[kEndFlagKey] = CreateNode(endFlagMesh);
    if (flagNodeMap[kEndFlagKey] == nullptr) {
        LogRoutePlanner(Tarn::Error, "RouteNodeManager::create End Flag node failed");
        return false;
    }
    return true;
}

void RouteNodeManager::DestroyNode(Ogre::SceneNode* node) const
{
    if (node == nullptr || sceneManager == nullptr) {
        return;
    }
    // Objects are detached from index 0 until none remain. Only entities are destroyed; any other
    // object, such as the hint text owned by mouseText, is only detached.
    while (node->numAttachedObjects() > 0) {
        Ogre::MovableObject* object = node->detachObject(static_cast<unsigned short>(0));
        if (object != nullptr && object->getMovableType() == "Entity") {
            sceneManager->destroyEntity(static_cast<Ogre::Entity*>(object));
        }
    }
    sceneManager->destroySceneNode(node);
}

void RouteNodeManager::DeleteFlagNodePoint()
{
    for (auto& entry : flagNodeMap) {
        DestroyNode(entry.second);
    }
    flagNodeMap.clear();
}

void RouteNodeManager::SetNodeVisible(Ogre::SceneNode* node, bool visible) const
{
    if (node != nullptr) {
        node->setVisible(visible, true);
    }
}

void RouteNodeManager::HidePickingNodes()
{
    // Both picking flags and the hint text are hidden. Missing keys are skipped.
    for (const char* key : {kEndFlagKey, kWayFlagKey}) {
        auto it = flagNodeMap.find(key);
        if (it != flagNodeMap.end()) {
            SetNodeVisible(it->second, false);
        }
    }
    SetNodeVisible(mouseTextNode, false);
}

float RouteNodeManager::GetScaleFactor(Ogre::SceneNode* node, Ogre::Camera* camera) const
{
    return FlagScale(node, camera, context_);
}

void RouteNodeManager::ScaleAndRotateNode(Ogre::SceneNode* node, Ogre::Camera* camera) const
{
    if (node == nullptr) {
        return;
    }
    if (!IsScaleAndRotateNodeArgsValid(context_, camera)) {
        return;
    }
    const float scale = GetScaleFactor(node, camera);
    // Only a negative scale is rejected. A scale of zero still passes on to ScaleAndRollToCamera.
    if (scale < 0.0f) {
        char text[64];
        std::snprintf(text, sizeof(text), "%f", static_cast<double>(scale));
        LogDebug(std::string("RouteNodeManager: invalid scale factor ") + text);
        return;
    }
    ScaleAndRollToCamera(*node, *camera, scale);
}

// ---- events ------------------------------------------------------------------

bool RouteNodeManager::eventFilter(QObject* watched, QEvent* event)
{
    // Exceptions are caught so none escapes into Qt's event loop. The event is always handed to
    // QObject::eventFilter, which returns false, so this filter never consumes an event.
    try {
        if (event != nullptr && watched != nullptr) {
            // An Enter event on the main window or the dock hides the hint text and clears
            // isMouseVisualArea. This lets the two-argument QuitSelectRoutePoint act again.
            if (watched == mainWindow || watched == parentDock) {
                if (event->type() == QEvent::Enter) {
                    SetNodeVisible(mouseTextNode, false);
                    isMouseVisualArea = false;
                }
            } else if (renderPanel != nullptr && watched == renderPanel) {
                switch (event->type()) {
                case QEvent::FocusOut:
                    RenderPanelFocusOutEventHandler();
                    break;
                case QEvent::KeyPress:
                    // Esc cancels picking only when its key press reaches the render panel. Mouse
                    // handling gives that panel focus.
                    if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                        QuitSelectRoutePoint();
                    }
                    break;
                case QEvent::MouseMove:
                    // A move first shows the picking nodes, when picking is on, and then
                    // repositions them. A press only repositions them and acts on the click.
                    RenderPanelMouseMoveEventHandler();
                    RenderPanelMouseEventHandler(static_cast<QMouseEvent*>(event));
                    break;
                case QEvent::MouseButtonPress:
                    RenderPanelMouseEventHandler(static_cast<QMouseEvent*>(event));
                    break;
                default:
                    break;
                }
            }
        }
    } catch (const std::exception& e) {
        LogRoutePlanner(Tarn::Error, std::string(Tarn::kUnexpectedExceptionWithInfo) + e.what());
    } catch (...) {
        LogRoutePlanner(Tarn::Error, Tarn::kUnexpectedException);
    }
    return QObject::eventFilter(watched, event);
}

void RouteNodeManager::RenderPanelFocusOutEventHandler()
{
    // SendVisualAreaFocusOut is emitted only when picking was on. The hiding and clearing that
    // follow happen on every focus loss.
    if (isSelecting) {
        Q_EMIT SendVisualAreaFocusOut();
    }
    isMouseVisualArea = false;
    HidePickingNodes();
    isSelecting = false;
}

void RouteNodeManager::RenderPanelMouseMoveEventHandler()
{
    if (!isSelecting) {
        return;
    }
    // Flags are shown only in the map frame. isMouseVisualArea is set in any frame.
    if (fixedFrame == "map") {
        SetNodeVisible(mouseTextNode, true);
        // A currentPointIndex of -1 means the end point is being picked, so its flag is shown
        // instead of the way flag.
        auto it = flagNodeMap.find(currentPointIndex == -1 ? kEndFlagKey : kWayFlagKey);
        if (it != flagNodeMap.end()) {
            SetNodeVisible(it->second, true);
        }
    }
    isMouseVisualArea = true;
}

void RouteNodeManager::RenderPanelMouseEventHandler(QMouseEvent* event)
{
    if (renderPanel == nullptr || event == nullptr) {
        return;
    }
    // The previous position is saved before being overwritten, and fills last_x and last_y of the
    // event.
    const int lastX = lastMouseX;
    const int lastY = lastMouseY;
    lastMouseX = qRound(event->localPos().x());
    lastMouseY = qRound(event->localPos().y());
    // Focus is taken so that a later Esc key press reaches this filter.
    renderPanel->setFocus(Qt::MouseFocusReason);
    rviz::ViewportMouseEvent mouseEvent;
    mouseEvent.panel = renderPanel;
    mouseEvent.viewport = renderPanel->getViewport();
    mouseEvent.type = event->type();
    mouseEvent.x = lastMouseX;
    mouseEvent.y = lastMouseY;
    mouseEvent.wheel_delta = 0;
    mouseEvent.acting_button = event->button();
    mouseEvent.buttons_down = event->buttons();
    mouseEvent.modifiers = event->modifiers();
    mouseEvent.last_x = lastX;
    mouseEvent.last_y = lastY;
    if (renderPanel->windowHandle() != nullptr) {
        // Positions are scaled to device pixels before the viewport ray is cast. For example, a
        // ratio of 2 turns (100, 50) into (200, 100).
        const double ratio = renderPanel->windowHandle()->devicePixelRatio();
        mouseEvent.x = static_cast<int>(mouseEvent.x * ratio);
        mouseEvent.y = static_cast<int>(mouseEvent.y * ratio);
        mouseEvent.last_x = static_cast<int>(mouseEvent.last_x * ratio);
        mouseEvent.last_y = static_cast<int>(mouseEvent.last_y * ratio);
    }
    const int flags = ProcessMouseEvent(mouseEvent);
    // Bit 0 of the result requests a render. Both return values 1 and 3 set it.
    if ((flags & 1) != 0 && context_ != nullptr) {
        context_->queueRender();
    }
    event->accept();
}

int RouteNodeManager::ProcessMouseEvent(rviz::ViewportMouseEvent& event)
{
    // The value 3 is the render bit plus a bit marking the click as handled. The caller tests only
    // bit 0.
    constexpr int kRender = 1;
    constexpr int kRenderFinished = 3;
    if (!IsProcessMouseEventArgsValid(event)) {
        return kRender;
    }
    Ogre::Camera* camera = event.viewport->getCamera();
    // The ground is the plane z = 0. When the cursor ray does not meet it, the picking nodes are
    // hidden and nothing is placed.
    Ogre::Plane ground(Ogre::Vector3::UNIT_Z, 0.0f);
    Ogre::Vector3 hit;
    if (!rviz::getPointOnPlaneFromWindowXY(event.viewport, ground, event.x, event.y, hit)) {
        HidePickingNodes();
        return kRender;
    }
    // The flag for the kind of point being picked follows the hit point. The hint text sits 0.5
    // below it.
    auto it = flagNodeMap.find(currentPointIndex != -1 ? kWayFlagKey : kEndFlagKey);
    if (it != flagNodeMap.end() && it->second != nullptr) {
        it->second->setPosition(hit);
        ScaleAndRotateNode(it->second, camera);
    }
    if (mouseTextNode != nullptr) {
        mouseTextNode->setPosition(hit.x, hit.y, hit.z - 0.5f);
        ScaleAndRotateNode(mouseTextNode, camera);
    }
    if (event.type != QEvent::MouseButtonPress) {
        return kRender;
    }
    // A right click cancels only while picking. Otherwise it is ignored.
    if (event.acting_button == Qt::RightButton) {
        if (isSelecting) {
            QuitSelectRoutePoint();
            return kRenderFinished;
        }
        return kRender;
    }
    // The hit is placed at the current route and point indices. This MakeFlag overload derives the
    // map point from the scene point, picking then ends, and SendMakeFlag carries the scene
    // position.
    if (event.acting_button == Qt::LeftButton && isSelecting && fixedFrame == "map") {
        MakeFlag(currentRouteIndex, currentPointIndex, hit, camera);
        QuitSelectRoutePoint();
        Q_EMIT SendMakeFlag(hit);
        return kRenderFinished;
    }
    return kRender;
}

// ---- picking -----------------------------------------------------------------

void RouteNodeManager::StartSelectRoutePoint(int pointIndex, int routeIndex)
{
    // Invalid indices leave picking off and the current indices unchanged.
    if (!CheckRouteDataIndex(pointIndex, routeIndex)) {
        return;
    }
    isSelecting = true;
    currentPointIndex = pointIndex;
    currentRouteIndex = routeIndex;
    if (fixedFrame == "map") {
        // The highlight index makes the listener hide that way point's flag and show the highlight
        // flag at its position. It is set only in the map frame.
        routeData[routeIndex]->highLightIndex = pointIndex;
        auto it = flagNodeMap.find(pointIndex < 0 ? kEndFlagKey : kWayFlagKey);
        if (it != flagNodeMap.end()) {
            SetNodeVisible(it->second, true);
        }
    }
}

void RouteNodeManager::QuitSelectRoutePoint()
{
    HidePickingNodes();
    isSelecting = false;
    // The stored indices may have gone stale after deletions, so they are checked again before the
    // highlight is cleared.
    if (CheckRouteDataIndex(currentPointIndex, currentRouteIndex)) {
        routeData[currentRouteIndex]->highLightIndex = -1;
    }
}

void RouteNodeManager::QuitSelectRoutePoint(int pointIndex, int routeIndex)
{
    // The request is ignored while the cursor is inside the view area, so picking under the cursor
    // goes on.
    if (!CheckRouteDataIndex(pointIndex, routeIndex) || isMouseVisualArea) {
        return;
    }
    HidePickingNodes();
    isSelecting = false;
    routeData[routeIndex]->highLightIndex = -1;
}

// ---- placing -----------------------------------------------------------------

void RouteNodeManager::MakeFlag(int routeIndex, int pointIndex, const geometry_msgs::Point& mapPoint)
{
    if (!CheckRouteDataIndex(pointIndex, routeIndex)) {
        return;
    }
    // The map point is converted to the scene using the offset parameters as they are read now.
    const Ogre::Vector3 scenePoint = SceneOfMap(mapPoint);
    Ogre::Camera* camera = nullptr;
    // Without a render-panel camera, nothing is placed.
    if (renderPanel != nullptr && renderPanel->getViewport() != nullptr) {
        camera = renderPanel->getViewport()->getCamera();
    }
    if (CheckMakePointFlagParameters(routeIndex, camera)) {
        PlacePoint(routeIndex, pointIndex, scenePoint, mapPoint, camera);
    }
    // This is emitted whenever the indices pass, whether or not a point was placed, and carries
    // the scene position.
    Q_EMIT SendMakeFlag(scenePoint);
}

void RouteNodeManager::MakeFlag(int routeIndex, int pointIndex, const Ogre::Vector3& scenePoint,
                                Ogre::Camera* camera)
{
    if (!CheckMakePointFlagParameters(routeIndex, camera)) {
        return;
    }
    // The map coordinates are recovered from the scene position by adding the offsets back.
    PlacePoint(routeIndex, pointIndex, scenePoint, MapOfScene(scenePoint), camera);
}

void RouteNodeManager::PlacePoint(int routeIndex, int pointIndex, const Ogre::Vector3& scenePoint,
                                  const geometry_msgs::Point& mapPoint, Ogre::Camera* camera)
{
    RouteData& route = *routeData[routeIndex];
    // Placing any point of a route clears that route's highlight.
    if (route.highLightNode != nullptr) {
        SetNodeVisible(route.highLightNode, false);
        route.highLightIndex = -1;
    }
    // A point index of -1 means the end point. Any other index means a way point.
    if (pointIndex == -1) {
        MakeEndPointFlag(routeIndex, scenePoint, mapPoint, camera);
    } else {
        MakeWayPointFlag(routeIndex, pointIndex, scenePoint, mapPoint, camera);
    }
}

void RouteNodeManager::MakeWayPointFlag(int routeIndex, int pointIndex, const Ogre::Vector3& scenePoint,
                                        const geometry_msgs::Point& mapPoint, Ogre::Camera* camera)
{
    // pointIndex < 0 is excluded here because CheckRouteDataIndex accepts -1 for the end point.
    if (!CheckMakePointFlagParameters(routeIndex, camera) || !CheckRouteDataIndex(pointIndex, routeIndex) ||
        pointIndex < 0) {
        return;
    }
    RouteData& route = *routeData[routeIndex];
    // The double map coordinates are kept here. They are what PublishRouteData sends and what the
    // marker text shows, not the float scene position.
    route.wayPointPositions[pointIndex] = mapPoint;
    route.wayPointPlaced[pointIndex] = true;
    auto& entry = route.wayPointNodes[pointIndex];
    // entry.first is the marker id assigned in AddWayPoint. The node pointer is written back into
    // entry.second through the reference.
    ShowFlagAt(entry.second, wayFlagMesh, scenePoint, camera, entry.first, pointIndex, mapPoint);
}

void RouteNodeManager::MakeEndPointFlag(int routeIndex, const Ogre::Vector3& scenePoint,
                                        const geometry_msgs::Point& mapPoint, Ogre::Camera* camera)
{
    if (!CheckMakePointFlagParameters(routeIndex, camera)) {
        return;
    }
    RouteData& route = *routeData[routeIndex];
    route.endPoint = mapPoint;
    // The end marker uses the route id. That id comes from the same nextId counter as way-point
    // ids, so the two never clash.
    ShowFlagAt(route.endPointNode, endFlagMesh, scenePoint, camera, static_cast<int>(route.id), -1, mapPoint);
}

void RouteNodeManager::ShowFlagAt(Ogre::SceneNode*& node, const std::string& mesh, const Ogre::Vector3& scenePoint,
                                  Ogre::Camera* camera, int id, int pointIndex, const geometry_msgs::Point& mapPoint)
{
    // The node is created on first placement and scaled at once, because the listener only
    // rescales on its update interval.
    if (node == nullptr) {
        Ogre::SceneNode* made = CreateNode(mesh);
        if (made == nullptr) {
            LogRoutePlanner(Tarn::Error, "RouteNodeManager: create node fail");
            return;
        }
        made->setPosition(scenePoint);
        ScaleAndRotateNode(made, camera);
        node = made;
    } else {
        node->setPosition(scenePoint);
    }
    SetNodeVisible(node, true);
    // The marker text is republished on every placement, so it shows the new coordinates.
    ShowInfo(*node, id, pointIndex, mapPoint);
}

bool RouteNodeManager::GetMapPoint(int routeIndex, int pointIndex, geometry_msgs::Point& point) const
{
    if (!CheckRouteDataIndex(pointIndex, routeIndex)) {
        return false;
    }
    const RouteData& route = *routeData[routeIndex];
    // An end point counts only after its node exists. A way point counts only once it has been
    // placed.
    if (pointIndex == -1) {
        if (route.endPointNode == nullptr) {
            return false;
        }
        point = route.endPoint;
        return true;
    }
    if (!route.wayPointPlaced[pointIndex]) {
        return false;
    }
    point = route.wayPointPositions[pointIndex];
    return true;
}

// ---- markers -----------------------------------------------------------------

void RouteNodeManager::ShowInfo(const Ogre::SceneNode& node, int id, int pointIndex,
                                const geometry_msgs::Point& mapPoint) const
{
    visualization_msgs::Marker marker;
    marker.header.seq = 0;
    // The header takes the latest tf stamp and the current fixed frame.
    marker.header.stamp.sec = tfStamp[0];
    marker.header.stamp.nsec = tfStamp[1];
    marker.header.frame_id = fixedFrame;
    marker.ns = markerNamespace.toStdString();
    marker.id = id;
    marker.type = visualization_msgs::Marker::TEXT_VIEW_FACING;
    marker.action = visualization_msgs::Marker::ADD;
    const Ogre::Vector3& position = node.getPosition();
    const Ogre::Vector3& scale = node.getScale();
    marker.pose.position.x = position.x;
    marker.pose.position.y = position.y;
    // The text sits 7 scale units above the node. For example, scale.z 2 puts it 14 above.
    marker.pose.position.z = position.z + 7.0 * scale.z;
    marker.pose.orientation.x = 0.0;
    marker.pose.orientation.y = 0.0;
    marker.pose.orientation.z = 0.0;
    marker.pose.orientation.w = 0.0;
    marker.scale.x = scale.x;
    marker.scale.y = scale.y;
    marker.scale.z = scale.z;
    marker.color.r = 0.24313725f;
    marker.color.g = 1.0f;
    marker.color.b = 0.98039216f;
    // Outside the map frame the text is fully transparent, so it is published but not seen.
    marker.color.a = fixedFrame == "map" ? 1.0f : 0.0f;
    // The text shows the kept map coordinates (double), not the float scene position.
    char text[512];
    // Way points are labelled from 1, so index 0 shows as "W1". snprintf truncates the text to the
    // 512-byte buffer.
    const std::string label = pointIndex == -1 ? std::string("End") : "W" + std::to_string(pointIndex + 1);
    std::snprintf(text, sizeof(text), "%s\nx = %f\ny = %f\nz = %f\n", label.c_str(), mapPoint.x, mapPoint.y,
                  mapPoint.z);
    marker.text = text;
    markerPublisher.publish(marker);
}

void RouteNodeManager::DeleteInfo(int id) const
{
    visualization_msgs::Marker marker;
    marker.header.stamp.sec = tfStamp[0];
    marker.header.stamp.nsec = tfStamp[1];
    marker.header.frame_id = fixedFrame;
    marker.ns = markerNamespace.toStdString();
    marker.id = id;
    marker.type = visualization_msgs::Marker::TEXT_VIEW_FACING;
    // DELETE with the same namespace and id removes the text marker that ShowInfo added.
    marker.action = visualization_msgs::Marker::DELETE;
    markerPublisher.publish(marker);
}

// ---- route records -----------------------------------------------------------

bool RouteNodeManager::CheckRouteDataVectorIndex(int routeIndex) const
{
    return routeIndex >= 0 && static_cast<size_t>(routeIndex) < routeData.size();
}

bool RouteNodeManager::CheckRouteDataIndex(int pointIndex, int routeIndex) const
{
    if (!CheckRouteDataVectorIndex(routeIndex)) {
        return false;
    }
    // -1 names the end point and is accepted for any existing route, whether or not that end point
    // is placed.
    return pointIndex == -1 ||
           (pointIndex >= 0 && static_cast<size_t>(pointIndex) < routeData[routeIndex]->wayPointNodes.size());
}

bool RouteNodeManager::CheckMakePointFlagParameters(int routeIndex, Ogre::Camera* camera) const
{
    if (!CheckRouteDataVectorIndex(routeIndex)) {
        return false;
    }
    if (camera == nullptr) {
        LogRoutePlanner(Tarn::Error, "RouteNodeManager: camera is nullptr");
        return false;
    }
    return true;
}

void RouteNodeManager::CreateRouteData(unsigned int routeIndex)
{
    // An index equal to the size appends. For example, with 2 routes, index 2 appends and index 3
    // is ignored.
    if (routeIndex > routeData.size()) {
        return;
    }
    auto route = std::make_unique<RouteData>();
    // The route id and the way-point ids all come from nextId, so each marker id in the namespace
    // is distinct.
    route->id = nextId++;
    route->highLightIndex = -1;
    route->highLightNode = CreateNode(highLightFlagMesh);
    // The route is still inserted without a highlight flag, and every later use checks for null.
    if (route->highLightNode == nullptr) {
        LogRoutePlanner(Tarn::Error, "RouteNodeManager::create high light flag node failed.");
    }
    routeData.insert(routeData.begin() + routeIndex, std::move(route));
}

void RouteNodeManager::DeleteRouteData(unsigned int routeIndex)
{
    if (routeIndex >= routeData.size()) {
        return;
    }
    RouteData& route = *routeData[routeIndex];
    // Only way points that have a node have a marker to delete.
    for (auto& entry : route.wayPointNodes) {
        if (entry.second != nullptr) {
            DestroyNode(entry.second);
            entry.second = nullptr;
            DeleteInfo(entry.first);
        }
    }
    DestroyNode(route.highLightNode);
    route.highLightNode = nullptr;
    if (route.endPointNode != nullptr) {
        DestroyNode(route.endPointNode);
        route.endPointNode = nullptr;
        DeleteInfo(static_cast<int>(route.id));
    }
    routeData.erase(routeData.begin() + routeIndex);
    // The current selection is kept pointing at the same route. For example, with current route 2,
    // deleting route 0 makes it 1; deleting the current route clears both indices.
    if (currentRouteIndex == static_cast<int>(routeIndex)) {
        currentRouteIndex = -1;
        currentPointIndex = -1;
    } else if (currentRouteIndex > static_cast<int>(routeIndex)) {
        --currentRouteIndex;
    }
}

void RouteNodeManager::AddWayPoint(int pointIndex, int routeIndex)
{
    if (!CheckRouteDataVectorIndex(routeIndex)) {
        return;
    }
    RouteData& route = *routeData[routeIndex];
    // pointIndex may equal the size, which appends the new point.
    if (pointIndex < 0 || static_cast<size_t>(pointIndex) > route.wayPointNodes.size()) {
        return;
    }
    // All three vectors are inserted at the same index so they stay parallel. The node stays null
    // until the point is placed.
    route.wayPointNodes.insert(route.wayPointNodes.begin() + pointIndex,
                               std::make_pair(static_cast<int>(nextId), static_cast<Ogre::SceneNode*>(nullptr)));
    ++nextId;
    route.wayPointPositions.insert(route.wayPointPositions.begin() + pointIndex, geometry_msgs::Point());
    route.wayPointPlaced.insert(route.wayPointPlaced.begin() + pointIndex, false);
}

void RouteNodeManager::DeleteWayPoint(int pointIndex, int routeIndex)
{
    if (!CheckRouteDataIndex(pointIndex, routeIndex) || pointIndex < 0) {
        return;
    }
    RouteData& route = *routeData[routeIndex];
    auto& entry = route.wayPointNodes[pointIndex];
    DestroyNode(entry.second);
    DeleteInfo(entry.first);
    route.wayPointNodes.erase(route.wayPointNodes.begin() + pointIndex);
    route.wayPointPositions.erase(route.wayPointPositions.begin() + pointIndex);
    route.wayPointPlaced.erase(route.wayPointPlaced.begin() + pointIndex);
    // The highlight is cleared only when it falls past the new end, and it is not shifted
    // otherwise. For example, with the highlight on 2 of 3 points, deleting any point leaves a
    // size of 2 and clears it.
    if (route.highLightIndex >= static_cast<int>(route.wayPointNodes.size())) {
        route.highLightIndex = -1;
    }
}

void RouteNodeManager::DeleteEndPoint(int routeIndex)
{
    if (!CheckRouteDataVectorIndex(routeIndex)) {
        return;
    }
    RouteData& route = *routeData[routeIndex];
    if (route.endPointNode == nullptr) {
        return;
    }
    DestroyNode(route.endPointNode);
    route.endPointNode = nullptr;
    DeleteInfo(static_cast<int>(route.id));
}

void RouteNodeManager::UpdateDisplayRoutePoint(int routeIndex, bool display) const
{
    // At most one route is displayed at a time. Passing display = false hides all routes.
    for (size_t i = 0; i < routeData.size(); ++i) {
        if (static_cast<int>(i) == routeIndex && display) {
            routeData[i]->isDisplay = true;
            // Nodes are moved from their stored map points using offsets read now, so a changed
            // offset parameter moves the flags.
            UpdateRoutePointPosition(routeData[i]);
        } else {
            routeData[i]->isDisplay = false;
        }
    }
}

void RouteNodeManager::UpdateRoutePointPosition(const std::unique_ptr<RouteData>& route) const
{
    const size_t count = std::min(route->wayPointNodes.size(), route->wayPointPositions.size());
    for (size_t j = 0; j < count; ++j) {
        if (route->wayPointNodes[j].second != nullptr) {
            route->wayPointNodes[j].second->setPosition(SceneOfMap(route->wayPointPositions[j]));
        }
    }
    if (route->endPointNode != nullptr) {
        route->endPointNode->setPosition(SceneOfMap(route->endPoint));
    }
}

void RouteNodeManager::DeleteHighLightPoint(int routeIndex)
{
    if (!CheckRouteDataVectorIndex(routeIndex) || routeData[routeIndex]->highLightNode == nullptr) {
        return;
    }
    DestroyNode(routeData[routeIndex]->highLightNode);
    routeData[routeIndex]->highLightNode = nullptr;
}

void RouteNodeManager::DeleteAllPoint()
{
    // The loops run backwards, so each deletion shifts none of the indices still to be visited.
    // The route records themselves stay in routeData.
    for (int i = static_cast<int>(routeData.size()) - 1; i >= 0; --i) {
        for (int j = static_cast<int>(routeData[i]->wayPointNodes.size()) - 1; j >= 0; --j) {
            DeleteWayPoint(j, i);
        }
        DeleteHighLightPoint(i);
        DeleteEndPoint(i);
    }
}

// ---- sending -----------------------------------------------------------------

void RouteNodeManager::PublishRouteData(int routeIndex)
{
    // Nothing is sent for a route whose end point is not placed.
    if (!CheckRouteDataVectorIndex(routeIndex) || routeData[routeIndex]->endPointNode == nullptr) {
        return;
    }
    const RouteData& route = *routeData[routeIndex];
    for (bool placed : route.wayPointPlaced) {
        // A single unplaced via point stops the whole send.
        if (!placed) {
            // A via point without a position would reach the planner as a made-up point.
            LogRoutePlanner(Tarn::Error, "RouteNodeManager: route has a via point without a position; nothing sent");
            return;
        }
    }
    // Copies are moved into the thread, so the worker never reads routeData.
    std::vector<geometry_msgs::Point> wayPoints = route.wayPointPositions;
    geometry_msgs::Point endPoint = route.endPoint;
    // The GUI thread waits for the previous send to finish. For example, 10 way points hold it for
    // at least 330 ms.
    if (sendThread.joinable()) {
        sendThread.join();
    }
    sendThread = std::thread(&RouteNodeManager::SendRoutePoints, this, std::move(wayPoints), endPoint);
}

void RouteNodeManager::PublishClearRouteData(int routeIndex)
{
    if (!CheckRouteDataVectorIndex(routeIndex) || routeData[routeIndex]->endPointNode == nullptr) {
        return;
    }
    RouteData& route = *routeData[routeIndex];
    if (route.highLightNode != nullptr) {
        SetNodeVisible(route.highLightNode, false);
        route.highLightIndex = -1;
    }
    // Clearing sends only the placed via points, where sending refuses the whole route.
    std::vector<geometry_msgs::Point> wayPoints;
    for (size_t j = 0; j < route.wayPointPositions.size(); ++j) {
        if (route.wayPointPlaced[j]) {
            wayPoints.push_back(route.wayPointPositions[j]);
        }
    }
    geometry_msgs::Point endPoint = route.endPoint;
    if (clearThread.joinable()) {
        clearThread.join();
    }
    // The clear runs on its own thread, independent of sendThread, and publishes on
    // clearPublisher.
    clearThread = std::thread(&RouteNodeManager::ClearRoutePoints, this, std::move(wayPoints), endPoint);
}

void RouteNodeManager::SendRoutePoints(const std::vector<geometry_msgs::Point>& wayPoints,
                                       const geometry_msgs::Point& endPoint)
{
    // Runs on sendThread: way points go to TopicByWayPoint and the end point to TopicEndPoint.
    PublishSequence(wayPointPublisher, endPointPublisher, wayPoints, endPoint);
}

void RouteNodeManager::ClearRoutePoints(const std::vector<geometry_msgs::Point>& wayPoints,
                                        const geometry_msgs::Point& endPoint)
{
    // The same clear publisher serves as both the way publisher and the end publisher, so every
    // point goes to ClearPoints.
    PublishSequence(clearPublisher, clearPublisher, wayPoints, endPoint);
}

// ---- view --------------------------------------------------------------------

void RouteNodeManager::SetCameraViewLookAtFixedFrame(const QString& frame) const
{
    if (context_ == nullptr || context_->getFrameManager() == nullptr || renderPanel == nullptr) {
        return;
    }
    Ogre::Vector3 position = Ogre::Vector3::ZERO;
    Ogre::Quaternion orientation = Ogre::Quaternion::IDENTITY;
    // ros::Time(0) asks for the latest transform. The view is recentred only when that lookup
    // succeeds.
    if (context_->getFrameManager()->getTransform(frame.toStdString(), ros::Time(0), position, orientation) &&
        renderPanel->getViewController() != nullptr) {
        renderPanel->getViewController()->lookAt(position);
    }
}

void RouteNodeManager::SetCurrentIndex(int routeIndex, int pointIndex)
{
    currentRouteIndex = routeIndex;
    currentPointIndex = pointIndex;
}

bool RouteNodeManager::IsFloating() const
{
    // The panel is floating when its parent dock has become a top-level window of its own.
    return parentDock != nullptr && parentDock->isWindow();
}

void RouteNodeManager::SetRenderPanelFocus() const
{
    if (renderPanel != nullptr) {
        renderPanel->setFocus(Qt::OtherFocusReason);
    }
}

// ---- scene listener ----------------------------------------------------------

RouteNodeManager::RouteNodeManagerListener::RouteNodeManagerListener(RouteNodeManager* owner_,
                                                                     std::vector<std::unique_ptr<RouteData>>* routes_,
                                                                     rviz::DisplayContext* context_,
                                                                     Ogre::Camera* selectionRectCamera_)
    : owner(owner_), routes(routes_), context(context_), selectionRectCamera(selectionRectCamera_)
{
}

void RouteNodeManager::RouteNodeManagerListener::postUpdateSceneGraph(Ogre::SceneManager* /*source*/,
                                                                      Ogre::Camera* camera)
{
    try {
        // The missing camera is logged once, after which every call returns silently.
        if (selectionRectCamera == nullptr) {
            if (!missingCameraLogged) {
                missingCameraLogged = true;
                LogRoutePlanner(Tarn::Error, "RouteNodeManager: selectionRectCamera is nullptr");
            }
            return;
        }
        // updateCount counts every call, and only every updateInterval-th call goes on.
        ++updateCount;
        if (updateCount % updateInterval != 0) {
            return;
        }
        // Only renders from a camera whose name contains ViewControllerCamera update the flags.
        if (camera == nullptr || camera->getName().find("ViewControllerCamera") == std::string::npos) {
            return;
        }
        if (owner == nullptr || routes == nullptr) {
            return;
        }
        // The picking flags and the hint text are rescaled even while hidden, so they already fit
        // when shown.
        const auto& flags = owner->GetFlagNodeMap();
        for (const char* key : {kWayFlagKey, kEndFlagKey}) {
            auto it = flags.find(key);
            if (it != flags.end()) {
                owner->ScaleAndRotateNode(it->second, camera);
            }
        }
        owner->ScaleAndRotateNode(owner->GetMouseTextNode(), camera);
        for (size_t i = 0; i < routes->size(); ++i) {
            RouteData& route = *(*routes)[i];
            owner->ScaleAndRotateNode(route.highLightNode, camera);
            for (size_t j = 0; j < route.wayPointNodes.size(); ++j) {
                if (route.wayPointNodes[j].second != nullptr) {
                    UpdateSceneNodeGraph(camera, route.wayPointNodes[j].second, route.wayPointNodes[j].first,
                                         {static_cast<int>(i), static_cast<int>(j)}, route.isDisplay);
                }
            }
            if (route.endPointNode != nullptr) {
                UpdateSceneNodeGraph(camera, route.endPointNode, static_cast<int>(route.id), {static_cast<int>(i), -1},
                                     route.isDisplay);
            }
            // A route with no highlight index has its highlight node hidden on every pass.
            if (route.highLightIndex == -1 && route.highLightNode != nullptr) {
                route.highLightNode->setVisible(false, true);
            }
        }
    } catch (const std::exception& e) {
        LogRoutePlanner(Tarn::Error, std::string(Tarn::kUnexpectedExceptionWithInfo) + e.what());
    } catch (...) {
        LogRoutePlanner(Tarn::Error, Tarn::kUnexpectedException);
    }
}

void RouteNodeManager::RouteNodeManagerListener::UpdateSceneNodeGraph(Ogre::Camera* camera, Ogre::SceneNode* node,
                                                                      int id, const RouteAndPointIndex& index,
                                                                      bool isDisplay)
{
    // The fixed frame is read fresh on each call rather than taken from the panel's cached copy.
    const std::string frame = context != nullptr ? context->getFixedFrame().toStdString() : std::string();
    owner->ScaleAndRotateNode(node, camera);
    if (index.routeIndex < 0 || static_cast<size_t>(index.routeIndex) >= routes->size()) {
        return;
    }
    RouteData& route = *(*routes)[index.routeIndex];
    // Flags and text appear only for the displayed route, in the map frame, while the panel is
    // visible.
    if (isDisplay && frame == "map" && owner->isVisible()) {
        geometry_msgs::Point mapPoint;
        // The marker is republished on each pass, so its height and scale follow the node's
        // current scale.
        if (owner->GetMapPoint(index.routeIndex, index.pointIndex, mapPoint)) {
            owner->ShowInfo(*node, id, index.pointIndex, mapPoint);
        }
        // The end point (-1) always shows its own flag. The highlighted way point hides its flag
        // and shows the highlight flag at the same position instead.
        if (index.pointIndex == -1 || index.pointIndex != route.highLightIndex) {
            node->setVisible(true, true);
        } else {
            node->setVisible(false, true);
            if (route.highLightNode != nullptr) {
                route.highLightNode->setPosition(node->getPosition());
                route.highLightNode->setVisible(true, true);
            }
        }
    } else {
        // Otherwise the node and the highlight are hidden and the text marker is deleted, which is
        // repeated on every pass.
        node->setVisible(false, true);
        if (route.highLightNode != nullptr) {
            route.highLightNode->setVisible(false, true);
        }
        owner->DeleteInfo(id);
    }
}

}  // namespace tarnview
