#ifndef TARNVIEW_OBJECT_ARRAY_OBJECT_H
#define TARNVIEW_OBJECT_ARRAY_OBJECT_H

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QColor>
#include <QString>
#include <custom/Object.h>
#include <geometry_msgs/Point.h>
#include <std_msgs/ColorRGBA.h>
#include <std_msgs/Header.h>

namespace Ogre {
class SceneManager;
class SceneNode;
}  // namespace Ogre

namespace rviz {
class ArrowMarker;
class DisplayContext;
class LineListMarker;
class ShapeMarker;
}  // namespace rviz

namespace tarnview {

struct ObjectArraySettings;
class MsgChecker;
class TextMarker;

// Fixed notation with two decimals, trailing zeros of the decimals removed ("1.50" ->
// "1.5", "2.00" -> "2", "-0.00" -> "-0").
QString ToStringAndTrimZero(double value);
// The text cut to at most `size` bytes followed by "..." when it is longer than `size`
// bytes. The cut never falls inside a UTF-8 character: it moves back to the start of
// the character that crosses the limit.
std::string TrimStringBySize(const std::string& text, unsigned int size);
// The text in pieces of at most `size` bytes, each ending on a UTF-8 character
// boundary; an empty text gives no piece.
std::vector<std::string> SplitUtf8BySize(const std::string& text, unsigned int size);

// One detected object in the 3D view: cuboid, closed polygon outline, velocity arrow and
// information text, each an rviz marker on a scene node of its own below the object's
// node. Which items are drawn follows the settings and the checker's field verdicts.
// Created and owned by the object pool; GUI thread only.
class Object {
public:
    Object(const std::unique_ptr<ObjectArraySettings>& settings, std::unique_ptr<MsgChecker>& msgChecker);
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Builds the four item nodes and markers below `sceneNode`, which the object owns
    // from then on and which starts hidden.
    virtual void Init(rviz::DisplayContext* context, Ogre::SceneNode* sceneNode);
    // Checks the fields of the object and draws the items whose fields are valid.
    virtual void Render(const custom::Object& object, unsigned int index, const std_msgs::Header& header) const;
    virtual void Hide() const;

    virtual void RenderCube(const custom::Object& object, const std_msgs::Header& header) const;
    virtual void RenderPolygon(const custom::Object& object, const std_msgs::Header& header) const;
    virtual void RenderText(const custom::Object& object, const std_msgs::Header& header) const;
    virtual void RenderVelocity(const custom::Object& object, const std_msgs::Header& header) const;

    QColor GetCubeColor(unsigned char classification) const;
    QColor GetPolygonColor(unsigned char classification) const;
    std_msgs::ColorRGBA QColorToColorRgba(const QColor& color) const;
    std::string GetObjectInfoText(const custom::Object& object) const;
    void GenerateText(std::stringstream& stream, bool show, const std::string& label,
                      const geometry_msgs::Point& point) const;

    // The object's nodes and markers, for inspection.
    Ogre::SceneNode* GetParentSceneNode() const { return parentSceneNode; }
    Ogre::SceneNode* GetCubeNode() const { return cubeNode; }
    Ogre::SceneNode* GetPolygonNode() const { return polygonNode; }
    Ogre::SceneNode* GetInfoNode() const { return infoNode; }
    Ogre::SceneNode* GetVelocityNode() const { return velocityNode; }
    const rviz::ShapeMarker* GetCubeMarker() const { return cubeMarker; }
    const rviz::LineListMarker* GetPolygonMarker() const { return polygonMarker; }
    const TextMarker* GetInfoMarker() const { return infoMarker; }
    const rviz::ArrowMarker* GetVelocityMarker() const { return velocityMarker; }

private:
    Ogre::SceneManager* sceneManager = nullptr;
    Ogre::SceneNode* parentSceneNode = nullptr;  // owned
    const std::unique_ptr<ObjectArraySettings>& settings;
    std::unique_ptr<MsgChecker>& msgChecker;
    rviz::ShapeMarker* cubeMarker = nullptr;       // owned
    rviz::ArrowMarker* velocityMarker = nullptr;   // owned
    rviz::LineListMarker* polygonMarker = nullptr; // owned
    TextMarker* infoMarker = nullptr;              // owned
    Ogre::SceneNode* cubeNode = nullptr;           // owned, child of parentSceneNode
    Ogre::SceneNode* velocityNode = nullptr;
    Ogre::SceneNode* polygonNode = nullptr;
    Ogre::SceneNode* infoNode = nullptr;
};

}  // namespace tarnview

#endif
