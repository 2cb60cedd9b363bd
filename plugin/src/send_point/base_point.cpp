/*
 * An rviz tool that places flags on the z = 0 ground plane of the 3D view. While active, a moving
 * flag follows the cursor and a read-only Point property mirrors it. A left press, only when the
 * fixed frame is "map", adds a CoordinateNode (a flag mesh plus a floating coordinate caption) to
 * coordinateNodes. A scene-manager listener keeps those flags scaled and rolled toward the view
 * camera, a fixed-frame change hides them outside "map", and any message on "ClearPoints" removes
 * them all. onInitialize must succeed first; until then the mouse and activation paths only log
 * and return.
 */
#include "send_point/base_point.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <new>

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreQuaternion.h>
#include <OgreSceneNode.h>
#include <OgreViewport.h>
#include <rviz/display_context.h>
#include <rviz/frame_manager.h>
#include <rviz/geometry.h>
#include <rviz/mesh_loader.h>
#include <rviz/ogre_helpers/apply_visibility_bits.h>
#include <rviz/ogre_helpers/movable_text.h>
#include <rviz/properties/property.h>
#include <rviz/properties/vector_property.h>
#include <rviz/tool_manager.h>
#include <rviz/view_controller.h>
#include <rviz/view_manager.h>
#include <rviz/viewport_mouse_event.h>

#include "common/flag_scale.h"
#include "common/logger.h"
#include "common/map_offset.h"
#include "common/plugin_helpers.h"
#include "common/utils.h"

namespace tarnview {

namespace {

void LogError(const std::string& text)
{
    // Every error of this file goes to the send-point log at Error level.
    LogSendPoint(Tarn::Error, text);
}

// "x = X\ny = Y\nz = Z\n\n" of the plain scene coordinates.
std::string PlainCaption(const Ogre::Vector3& position)
{
    // The buffer caps the caption at 255 characters; snprintf truncates instead of overflowing.
    char text[256];
    std::snprintf(text, sizeof(text), "x = %f\ny = %f\nz = %f\n\n", static_cast<double>(position.x),
                  static_cast<double>(position.y), static_cast<double>(position.z));
    return text;
}

// Builds the flag entity of `mesh` under a new hidden child of the root node; null (with
// the logged reason, prefixed by `who`) when any piece is missing.
Ogre::SceneNode* CreateFlagNode(const std::string& who, const std::string& mesh, Ogre::SceneManager* sceneManager,
                                unsigned int visibilityBit, Ogre::Entity** entityOut)
{
    // The mesh is loaded before the manager is checked, so a missing resource is reported even
    // without a scene manager.
    if (!rviz::loadMeshFromResource(mesh)) {
        LogError(who + ": failed to load model resource '" + mesh + "'.");
        return nullptr;
    }
    if (sceneManager == nullptr) {
        LogError(who == "BasePoint" ? "BasePoint: scene_manager is nullptr." : who + ": sceneManager is nullptr.");
        return nullptr;
    }
    Ogre::Entity* entity = sceneManager->createEntity(mesh);
    if (entity == nullptr) {
        LogError(who + ": failed to get entity from scene manager. ");
        return nullptr;
    }
    Ogre::SceneNode* root = sceneManager->getRootSceneNode();
    if (root == nullptr) {
        LogError(who + ": failed to get root scene node from scene manager. ");
        // The entity is already created at this point, so it is destroyed to avoid leaving an
        // orphan in the scene.
        sceneManager->destroyEntity(entity);
        return nullptr;
    }
    Ogre::SceneNode* node = root->createChildSceneNode(Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
    node->attachObject(entity);
    // The new node starts hidden, children included; callers show it once it has been placed and
    // scaled.
    node->setVisible(false, true);
    // The visibility bits restrict which rviz views render the node.
    rviz::applyVisibilityBits(visibilityBit, node);
    if (entityOut != nullptr) {
        *entityOut = entity;
    }
    return node;
}

// Destroys a node made by CreateFlagNode or for a caption, with its attached entities.
void DestroyNodeAndEntities(Ogre::SceneManager* sceneManager, Ogre::SceneNode* node)
{
    if (node == nullptr) {
        return;
    }
    // Movable texts are owned by their CoordinateNode; only entities belong to the scene.
    while (node->numAttachedObjects() > 0) {
        // Always detaches index 0 until none are left, because detaching shifts the remaining
        // objects down.
        Ogre::MovableObject* object = node->detachObject(static_cast<unsigned short>(0));
        // Only entities are destroyed through the manager; other attached objects, such as a
        // caption, are only detached.
        if (sceneManager != nullptr && object != nullptr && object->getMovableType() == "Entity") {
            sceneManager->destroyEntity(static_cast<Ogre::Entity*>(object));
        }
    }
    if (sceneManager != nullptr) {
        sceneManager->destroySceneNode(node);
    } else {
        // Without the manager the node can only be detached and freed directly.
        if (node->getParentSceneNode() != nullptr) {
            node->getParentSceneNode()->removeChild(node);
        }
        delete node;
    }
}

}  // namespace

// ---- CoordinateNode ----------------------------------------------------------

CoordinateNode::CoordinateNode(std::string& flagMesh, Ogre::SceneManager* manager, unsigned int& visibilityBit,
                               std_msgs::ColorRGBA& textColor)
    : mesh(flagMesh), sceneManager(manager), visibility(visibilityBit), colour(textColor)
{
}

CoordinateNode::~CoordinateNode()
{
    if (sceneManager == nullptr) {
        // The nodes are still released below; without a manager they are unlinked from their
        // parent and deleted directly.
        LogError("CoordinateNode: sceneManager is nullptr.");
    }
    DestroyNodeAndEntities(sceneManager, flagNode);
    if (textNode != nullptr && caption != nullptr) {
        // The caption is detached before its node is destroyed and deleted afterwards, so no node
        // ever holds a freed caption.
        textNode->detachObject(caption);
    }
    DestroyNodeAndEntities(sceneManager, textNode);
    // The caption and its colour are heap objects owned here, created in Init; both are null if
    // Init failed, and deleting null does nothing.
    delete caption;
    delete captionColour;
}

void CoordinateNode::Init()
{
    // If the flag cannot be built, textNode stays null, and SetPosition then logs and does
    // nothing.
    flagNode = CreateFlagNode("CoordinateNode", mesh, sceneManager, visibility, nullptr);
    if (flagNode == nullptr) {
        return;
    }
    // The text node is a sibling of the flag under the root, not its child, so the two can be
    // scaled and rotated separately.
    textNode = sceneManager->getRootSceneNode()->createChildSceneNode(Ogre::Vector3::ZERO,
                                                                      Ogre::Quaternion::IDENTITY);
    // The colour channels are taken from the tool's ColorRGBA as given.
    captionColour = new Ogre::ColourValue(colour.r, colour.g, colour.b, colour.a);
    caption = new rviz::MovableText("none", "Liberation Sans", 1.0f, *captionColour);
    caption->setTextAlignment(rviz::MovableText::H_CENTER, rviz::MovableText::V_ABOVE);
    // The caption is centred horizontally and drawn above its anchor, so it floats over the flag
    // position.
    textNode->attachObject(caption);
    // Collapsed until the first ScaleAndRotateNode gives it a uniform scale.
    textNode->setScale(0.0f, 0.0f, flagNode->getScale().z);
    rviz::applyVisibilityBits(visibility, textNode);
}

void CoordinateNode::SetPosition(const Ogre::Vector3& position)
{
    if (flagNode == nullptr) {
        LogError("CoordinateNode: flagNode is nullptr.");
        return;
    }
    if (textNode == nullptr) {
        LogError("CoordinateNode: textNode is nullptr.");
        return;
    }
    // The flag and the caption share the same scene position.
    flagNode->setPosition(position);
    // The caption starts from the raw scene coordinates, and Tarn::ApplyMapOffset receives both
    // the position and the text to work on.
    std::string text = PlainCaption(position);
    Tarn::ApplyMapOffset(position, text);
    if (caption != nullptr) {
        caption->setCaption(text);
    }
    textNode->setPosition(position);
}

void CoordinateNode::SetScale(Ogre::Vector3 scale)
{
    // Each node is checked on its own, so a half-built CoordinateNode can still be scaled or
    // shown.
    if (flagNode != nullptr) {
        flagNode->setScale(scale);
    }
    if (textNode != nullptr) {
        textNode->setScale(scale);
    }
}

void CoordinateNode::SetVisible(bool visible)
{
    if (flagNode != nullptr) {
        // The second argument cascades the visibility to child nodes.
        flagNode->setVisible(visible, true);
    }
    if (textNode != nullptr) {
        textNode->setVisible(visible, true);
    }
}

// ---- BasePoint ---------------------------------------------------------------

BasePoint::BasePoint()
{
    // rviz's Tool leaves its context unset until initialize(): a tool created but never
    // initialised must read "no context", not whatever the memory held.
    context_ = nullptr;
    // All four caption colour channels start at 0.
    textColor.r = textColor.g = textColor.b = textColor.a = 0.0f;
    // Both subscriptions are made at construction with a queue of 1000 messages, before
    // onInitialize and independent of activation.
    clearPointsSubscriber = nodeHandle.subscribe("ClearPoints", 1000, &BasePoint::GetMsgBack, this);
    tfSubscriber = nodeHandle.subscribe("tf", 1000, &BasePoint::GetTfMsgBack, this);
}

BasePoint::~BasePoint()
{
    // Subscriptions first, so that no callback of this tool can run while it goes.
    clearPointsSubscriber.shutdown();
    // Once these are shut down, no clear or tf callback of this tool can start during the
    // teardown.
    tfSubscriber.shutdown();
    if (scene_manager_ != nullptr) {
        if (sceneListener) {
            // The listener is removed from the manager before it is freed, so the manager never
            // keeps a pointer to a deleted listener.
            scene_manager_->removeListener(sceneListener.get());
        }
    } else {
        LogError("BasePoint: scene_manager_ is nullptr.");
    }
    sceneListener.reset();
    // Destroying each CoordinateNode removes its flag and caption from the scene; this happens
    // after the listener is gone, so the per-frame loop cannot walk the vector while it is
    // cleared.
    coordinateNodes.clear();
    // The moving flag goes with the tool, so that a removed tool leaves nothing in the scene.
    if (movingFlagNode != nullptr && scene_manager_ != nullptr) {
        DestroyNodeAndEntities(scene_manager_, movingFlagNode);
    }
    movingFlagNode = nullptr;
}

void BasePoint::onInitialize()
{
    // Installs a process-wide new-handler, replacing whatever handler was set before.
    std::set_new_handler(Tarn::HandleMemoryException);
    if (context_ == nullptr) {
        LogError("BasePoint: context_ is nullptr");
        return;
    }
    toolManager = context_->getToolManager();
    visibilityBit = context_->getDefaultVisibilityBit();
    // Stores the entity in movingFlagEntity through CreateNode; a failure leaves every later mouse
    // event logging and returning Render.
    movingFlagNode = CreateNode(flagMesh);
    if (movingFlagNode == nullptr) {
        LogError("BasePoint: movingFlagNode is nullptr");
        return;
    }
    if (scene_manager_ == nullptr) {
        LogError("BasePoint: scene_manager_ is nullptr");
        return;
    }
    // On an early return above, this connection is never made and fixedFrame stays empty, so a
    // click never places a flag because the frame is not "map".
    connect(context_->getFrameManager(), SIGNAL(fixedFrameChanged()), this, SLOT(OnFixedFrameChanged()));
    fixedFrame = context_->getFixedFrame().toStdString();
    // The listener receives a pointer to coordinateNodes, so it sees every flag that MakeFlag adds
    // later.
    sceneListener = std::make_unique<BasePointListener>(this, &coordinateNodes, context_);
    scene_manager_->addListener(sceneListener.get());
}

Ogre::SceneNode* BasePoint::CreateNode(const std::string& mesh)
{
    // Every call overwrites movingFlagEntity with the entity of the node just created.
    return CreateFlagNode("BasePoint", mesh, scene_manager_, visibilityBit, &movingFlagEntity);
}

void BasePoint::activate()
{
    if (movingFlagNode == nullptr) {
        LogError("BasePoint: movingFlagNode is nullptr.");
        return;
    }
    movingFlagNode->setVisible(true, true);
    rviz::Property* container = getPropertyContainer();
    if (container == nullptr) {
        LogError("BasePoint: failed to get property from getPropertyContainer. ");
        return;
    }
    // Removes every property the container held, including a Point left there by an earlier click,
    // before adding a fresh one.
    container->removeChildren();
    pointProperty = new rviz::VectorProperty("Point", Ogre::Vector3::ZERO, "");
    pointProperty->setReadOnly(true);
    // The container is fetched again and checked again before the new property is added to it.
    container = getPropertyContainer();
    if (container == nullptr) {
        LogError("BasePoint: failed to get property from getPropertyContainer. ");
        return;
    }
    container->addChild(pointProperty);
}

void BasePoint::deactivate()
{
    if (movingFlagNode == nullptr) {
        return;
    }
    movingFlagNode->setVisible(false, true);
    // After a click, processMouseEvent has already nulled pointProperty, so this delete does
    // nothing and that property stays until the next activate clears the container.
    delete pointProperty;
    pointProperty = nullptr;
}

int BasePoint::processMouseEvent(rviz::ViewportMouseEvent& event)
{
    if (movingFlagNode == nullptr) {
        LogError("BasePoint: movingFlagNode is nullptr");
        return Render;
    }
    if (event.viewport == nullptr) {
        LogError("BasePoint: viewport is nullptr");
        return Render;
    }
    Ogre::Camera* camera = event.viewport->getCamera();
    if (camera == nullptr) {
        LogError("BasePoint: camera is nullptr");
        return Render;
    }
    try {
        // Intersects the mouse ray with the z = 0 plane; if the ray misses, for example when it
        // points away from the ground, the moving flag is hidden for that event.
        Ogre::Plane ground(Ogre::Vector3::UNIT_Z, 0.0f);
        Ogre::Vector3 hit;
        if (!rviz::getPointOnPlaneFromWindowXY(event.viewport, ground, event.x, event.y, hit)) {
            movingFlagNode->setVisible(false, true);
            return Render;
        }
        movingFlagNode->setVisible(true, true);
        movingFlagNode->setPosition(hit);
        // Rescaled on every event so that the flag keeps its on-screen size as the cursor moves
        // nearer to or farther from the camera.
        ScaleAndRotateNode(movingFlagNode, camera);
        if (pointProperty != nullptr) {
            pointProperty->setVector(hit);
        }
        // Only a left press places a flag, and only in the "map" fixed frame; in any other frame
        // the moving flag still follows but clicks pass on to the view.
        if (event.type == QEvent::MouseButtonPress && event.acting_button == Qt::LeftButton && fixedFrame == "map") {
            MakeFlag(hit, camera);
            // The property now belongs to the container, so forgetting it here keeps deactivate
            // from deleting the value shown for the placed point.
            pointProperty = nullptr;
            // Without an Interact tool the manager keeps its default tool: making the
            // default "none" would leave rviz without a current tool and a dead 3D view.
            rviz::Tool* interact = GetInteractToolButton(toolManager);
            if (interact != nullptr && toolManager != nullptr) {
                toolManager->setDefaultTool(interact);
            }
            // Finished tells rviz to leave this tool for the default tool, which the lines above
            // set to Interact when it exists.
            return Render | Finished;
        }
        if (context_ != nullptr && context_->getViewManager() != nullptr &&
            context_->getViewManager()->getCurrent() != nullptr) {
            // Every event that does not place a flag is forwarded to the current view controller,
            // so the camera still moves while the tool is active.
            context_->getViewManager()->getCurrent()->handleMouseEvent(event);
        }
    } catch (const std::exception& e) {
        LogError(std::string(Tarn::kUnexpectedExceptionWithInfo) + e.what());
    } catch (...) {
        LogError(Tarn::kUnexpectedException);
    }
    // Every path, including a caught exception, asks for a re-render and keeps the tool active,
    // except for the placing click.
    return Render;
}

void BasePoint::MakeFlag(const Ogre::Vector3& point, Ogre::Camera* camera)
{
    if (scene_manager_ == nullptr) {
        LogError("BasePoint: scene_manager is nullptr.");
        return;
    }
    // The node is kept in a unique_ptr until it is pushed, so an incomplete node is destroyed on
    // the early return below.
    auto node = std::make_unique<CoordinateNode>(flagMesh, scene_manager_, visibilityBit, textColor);
    node->Init();
    node->SetPosition(point);
    // Checked after Init and SetPosition, since either node may be missing when Init fails
    // part-way.
    if (node->GetFlagNode() == nullptr || node->GetTextNode() == nullptr) {
        return;
    }
    ScaleAndRotateNode(node->GetFlagNode(), camera);
    ScaleAndRotateNode(node->GetTextNode(), camera);
    // Shown only after scaling, so the flag never appears at the collapsed scale Init gave the
    // caption.
    node->SetVisible(true);
    coordinateNodes.push_back(std::move(node));
}

void BasePoint::SendPointAndMakeFlag(ros::Publisher& publisher, const Ogre::Vector3& point, Ogre::Camera* camera)
{
    // Only the point is filled; the header keeps its defaults, with a zero stamp and an empty
    // frame id.
    geometry_msgs::PointStamped msg;  // seq 0, stamp 0, empty frame id
    msg.point.x = point.x;
    msg.point.y = point.y;
    msg.point.z = point.z;
    // The offset is applied to the published copy only; the flag below is placed at the unmodified
    // scene point.
    Tarn::ApplyMapOffset(msg);
    publisher.publish(msg);
    // The qualified call always runs this class's MakeFlag, even if a subclass overrides it.
    BasePoint::MakeFlag(point, camera);
}

float BasePoint::GetScaleFactor(Ogre::SceneNode* node, Ogre::Camera* camera) const
{
    return FlagScale(node, camera, context_);
}

void BasePoint::ScaleAndRotateNode(Ogre::SceneNode* node, Ogre::Camera* camera) const
{
    if (camera == nullptr) {
        LogError("BasePoint: camera is nullptr");
        return;
    }
    if (camera->getViewport() == nullptr) {
        LogError("BasePoint: view port is nullptr");
        return;
    }
    if (context_ == nullptr) {
        LogError("BasePoint: context is nullptr");
        return;
    }
    if (context_->getViewManager() == nullptr) {
        LogError("BasePoint: view_manager is nullptr");
        return;
    }
    if (context_->getViewManager()->getCurrent() == nullptr) {
        LogError("BasePoint: view controller is nullptr");
        return;
    }
    if (node == nullptr) {
        return;
    }
    const float scale = GetScaleFactor(node, camera);
    // A negative factor is logged at Debug level and the node keeps its previous scale and
    // orientation.
    if (scale < 0.0f) {
        char text[64];
        std::snprintf(text, sizeof(text), "%f", static_cast<double>(scale));
        LogSendPoint(Tarn::Debug,
                     std::string("BasePoint: invalid scale factor ") + text);
        return;
    }
    ScaleAndRollToCamera(*node, *camera, scale);
}

void BasePoint::DestroyFlags()
{
    // Destroying each CoordinateNode removes its flag and caption from the scene.
    coordinateNodes.clear();
}

void BasePoint::GetMsgBack(const geometry_msgs::PointStamped& /*msg*/)
{
    try {
        if (scene_manager_ == nullptr) {
            LogError("BasePoint: scene_manager_ is nullptr");
            return;
        }
        // The message content is ignored: any message on "ClearPoints" removes every placed flag.
        DestroyFlags();
    } catch (const std::exception& e) {
        LogError(std::string(Tarn::kUnexpectedExceptionWithInfo) + e.what());
    } catch (...) {
        LogError(Tarn::kUnexpectedException);
    }
}

void BasePoint::GetTfMsgBack(const tf2_msgs::TFMessage& msg)
{
    if (!msg.transforms.empty()) {
        // Only the first transform's stamp is kept, as seconds in [0] and nanoseconds in [1]; an
        // empty message leaves the previous stamp.
        tfStamp[0] = msg.transforms.front().header.stamp.sec;
        tfStamp[1] = msg.transforms.front().header.stamp.nsec;
    }
}

void BasePoint::OnFixedFrameChanged()
{
    if (context_ == nullptr) {
        LogError("BasePoint: context_ is nullptr");
        return;
    }
    fixedFrame = context_->getFixedFrame().toStdString();
    // Leaving "map" hides every flag; returning to "map" shows them again.
    const bool visible = fixedFrame == "map";
    for (const auto& node : coordinateNodes) {
        node->SetVisible(visible);
    }
}

// ---- BasePointListener -------------------------------------------------------

BasePoint::BasePointListener::BasePointListener(BasePoint* owner_, std::vector<std::unique_ptr<CoordinateNode>>* flags_,
                                                rviz::DisplayContext* context_)
    : owner(owner_), flags(flags_), context(context_)
{
}

void BasePoint::BasePointListener::postUpdateSceneGraph(Ogre::SceneManager* /*source*/, Ogre::Camera* camera)
{
    if (context == nullptr) {
        LogError("BasePoint: context is nullptr");
        return;
    }
    if (camera == nullptr) {
        LogError("BasePoint: camera is nullptr");
        return;
    }
    // The counter also advances for frames of other cameras, since it is incremented before the
    // camera-name filter; only every updateInterval-th call goes on.
    ++updateCount;
    if (updateCount % updateInterval != 0) {
        return;
    }
    // Only the main view camera is handled; other cameras, such as those of render panels, would
    // otherwise rescale the flags for their own view.
    if (camera->getName().find("ViewControllerCamera") == std::string::npos) {
        return;
    }
    const bool inMap = context->getFixedFrame() == "map";
    if (flags == nullptr || flags->empty()) {
        return;
    }
    for (const auto& node : *flags) {
        if (!inMap) {
            // Outside "map" each flag is hidden; in "map" this loop only rescales and never shows
            // a flag again, which is left to OnFixedFrameChanged.
            node->SetVisible(false);
            continue;
        }
        owner->ScaleAndRotateNode(node->GetFlagNode(), camera);
        owner->ScaleAndRotateNode(node->GetTextNode(), camera);
    }
}

}  // namespace tarnview
