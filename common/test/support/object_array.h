#ifndef TARNVIEW_TEST_SUPPORT_OBJECT_ARRAY_H
#define TARNVIEW_TEST_SUPPORT_OBJECT_ARRAY_H

// Shared pieces of the object array tests: objects with valid fields, the static
// transform "map" -> "objects", the status entries of a real rviz display and the
// visibility of scene nodes.

#include <map>
#include <memory>

#include <OgreMovableObject.h>
#include <OgreSceneNode.h>
#include <QString>
#include <custom/ObjectArray.h>
#include <rviz/display.h>
#include <rviz/properties/status_list.h>
#include <rviz/properties/status_property.h>
#include <rviz/visualization_manager.h>

#include "support/display_test_helpers.h"
#include "support/rviz_test_host.h"

namespace object_array_test {

// An object whose every checked field is valid: a car-sized box at (x, y), a square
// polygon around it and a speed of 2 m/s along x.
inline custom::Object MakeObject(double x, double y, uint8_t classification = 0)
{
    custom::Object o;
    o.objectId = 7;
    o.trackId = 11;
    o.existenceProbability = 0.5;
    o.classification = classification;
    o.classificationConfidence = 0.75;
    o.objectBoxCenter.x = x;
    o.objectBoxCenter.y = y;
    o.objectBoxCenter.z = 0.75;
    o.objectBoxSize.x = 2.0;
    o.objectBoxSize.y = 1.0;
    o.objectBoxSize.z = 1.5;
    o.objectBoxOrientation = 0.3;
    for (const auto& corner : {std::make_pair(-1.4, -0.9), std::make_pair(1.4, -0.9), std::make_pair(1.4, 0.9),
                               std::make_pair(-1.4, 0.9)}) {
        geometry_msgs::Point32 p;
        p.x = static_cast<float>(x + corner.first);
        p.y = static_cast<float>(y + corner.second);
        p.z = 0.0F;
        o.boxPolygon.points.push_back(p);
    }
    o.velocity.twist.linear.x = 2.0;
    return o;
}

inline custom::ObjectArray::Ptr MakeArray(const std::vector<custom::Object>& objects,
                                          const std::string& frame = "objects")
{
    custom::ObjectArray::Ptr array(new custom::ObjectArray);
    array->header.frame_id = frame;
    array->header.stamp = ros::Time(0);
    array->objectList = objects;
    return array;
}

// Publishes "map" -> "objects" (a shift of 0.5 m along x) and waits until rviz's frame
// manager resolves "objects".
class ObjectsFrame {
public:
    explicit ObjectsFrame(rviz::VisualizationManager* manager)
    {
        tarnview_test::PublishStaticTransform("map", "objects", 0.5, 0.0, 0.0);
        manager->setFixedFrame("map");
        resolved_ = tarnview_test::RvizTestHost::Get().WaitFor(
            [manager]() { return tarnview_test::FrameResolves(manager, "objects"); }, 10000);
    }
    bool Resolved() const { return resolved_; }

private:
    bool resolved_ = false;
};

struct Status {
    int level = -1;
    QString text;
};

// The status entries of a display by name (after rviz ran its queued status updates).
inline std::map<QString, Status> Statuses(rviz::Display* display)
{
    std::map<QString, Status> statuses;
    for (int i = 0; i < display->numChildren(); ++i) {
        auto* list = dynamic_cast<rviz::StatusList*>(display->childAt(i));
        if (list == nullptr) {
            continue;
        }
        for (int j = 0; j < list->numChildren(); ++j) {
            auto* status = dynamic_cast<rviz::StatusProperty*>(list->childAt(j));
            if (status != nullptr) {
                statuses[status->getName()] = Status{static_cast<int>(status->getLevel()), status->getValue().toString()};
            }
        }
    }
    return statuses;
}

// Object statuses only ("Incorrect object[...]"), without rviz's own entries.
inline std::map<QString, Status> ObjectStatuses(rviz::Display* display)
{
    std::map<QString, Status> statuses;
    for (const auto& entry : Statuses(display)) {
        if (entry.first.startsWith("Incorrect object[")) {
            statuses.insert(entry);
        }
    }
    return statuses;
}

// Whether anything attached at or below the node would be drawn.
inline bool AnyVisible(const Ogre::SceneNode* node)
{
    if (node == nullptr) {
        return false;
    }
    for (const Ogre::MovableObject* object : node->getAttachedObjects()) {
        if (object->getVisible()) {
            return true;
        }
    }
    for (const Ogre::Node* child : node->getChildren()) {
        if (AnyVisible(static_cast<const Ogre::SceneNode*>(child))) {
            return true;
        }
    }
    return false;
}

inline size_t CountNodes(const Ogre::SceneNode* node)
{
    size_t count = 1;
    for (const Ogre::Node* child : node->getChildren()) {
        count += CountNodes(static_cast<const Ogre::SceneNode*>(child));
    }
    return count;
}

}  // namespace object_array_test

#endif
