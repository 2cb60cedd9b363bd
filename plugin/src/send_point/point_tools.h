#ifndef TARNVIEW_SEND_POINT_POINT_TOOLS_H
#define TARNVIEW_SEND_POINT_POINT_TOOLS_H

#include <ros/publisher.h>

#include "send_point/base_point.h"

namespace tarnview {

// The all-zero point message every point tool sends (seq 0, stamp 0, empty frame id).
geometry_msgs::PointStamped ZeroPointMessage();

// Publishes every ground point clicked in the fixed frame "map" on "TopicByWayPoint"
// (map coordinates) and leaves a way flag there; the flags accumulate.
class WayPoint : public BasePoint {
    Q_OBJECT
public:
    WayPoint();
    ~WayPoint() override;
    void onInitialize() override;
    void activate() override;
    void MakeFlag(const Ogre::Vector3& point, Ogre::Camera* camera) override;

private:
    ros::Publisher pointPublisher;
};

// As the way point tool on "TopicEndPoint"; choosing the tool again removes its end flags.
class EndPoint : public BasePoint {
    Q_OBJECT
public:
    EndPoint();
    ~EndPoint() override;
    void onInitialize() override;
    void activate() override;
    void MakeFlag(const Ogre::Vector3& point, Ogre::Camera* camera) override;

private:
    ros::Publisher pointPublisher;
};

// Publishes the focus point of the current view on "TopicRefreshMap" once, when chosen,
// so that the data server reloads its map-offset filter file; ends at the next mouse event.
class RefreshPoint : public BasePoint {
    Q_OBJECT
public:
    RefreshPoint();
    ~RefreshPoint() override;
    void activate() override;
    void deactivate() override;
    int processMouseEvent(rviz::ViewportMouseEvent& event) override;

private:
    ros::Publisher pointPublisher;
};

// Publishes an all-zero point on "ClearPoints" once, when chosen: every point tool and the
// route planner drop their flags. Ends at the next mouse event.
class ClearPoint : public BasePoint {
    Q_OBJECT
public:
    ClearPoint();
    ~ClearPoint() override;
    void activate() override;
    void deactivate() override;
    int processMouseEvent(rviz::ViewportMouseEvent& event) override;

private:
    ros::Publisher pointPublisher;
};

}  // namespace tarnview

#endif
