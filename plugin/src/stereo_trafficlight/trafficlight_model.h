#ifndef TARNVIEW_STEREO_TRAFFICLIGHT_TRAFFICLIGHT_MODEL_H
#define TARNVIEW_STEREO_TRAFFICLIGHT_TRAFFICLIGHT_MODEL_H

#include <cstdint>
#include <string>

#include <OgreColourValue.h>
#include <OgreMaterial.h>

namespace Ogre {
class Entity;
class SceneManager;
class SceneNode;
}  // namespace Ogre

namespace tarnview {

// One visible part of a traffic light (back board, lamp, arrow or countdown glyph): a
// scene node below its group's node, an entity of its mesh and a material of its own
// whose colour shows the light state. Hidden after construction. GUI thread only.
class TrafficlightModel {
public:
    // The light record, laid out as a tarn_msgs::Light; written by the manager.
    uint8_t type = 0;
    uint8_t state = 0;
    uint8_t countdownValue = 0;

    TrafficlightModel(const std::string& name, const std::string& meshResource, Ogre::SceneManager* sceneManager,
                      Ogre::SceneNode* parentNode);
    ~TrafficlightModel();

    TrafficlightModel(const TrafficlightModel&) = delete;
    TrafficlightModel& operator=(const TrafficlightModel&) = delete;

    void SetColor(const Ogre::ColourValue& colour);
    void SetColor();
    Ogre::ColourValue ToOgreColor(unsigned char lightState) const;
    std::string LightTypeToString(unsigned char lightType) const;
    std::string LightColorToString(unsigned char lightState) const;
    void SetVisible(bool visible);
    void SetPosition(float x, float y, float z);
    void SetScale(float scale);
    void SetDirection();

    static bool IsArrowLight(unsigned char lightType) { return lightType >= 1 && lightType <= 4; }
    static bool IsCountdownLight(unsigned char lightType) { return lightType == 5; }
    static bool IsRoundLight(unsigned char lightType) { return lightType == 0; }
    static bool IsRoundBack(unsigned char lightType) { return lightType == 7; }
    static bool IsOutsideBack(unsigned char lightType) { return lightType == 6; }

    Ogre::SceneNode* GetNode() const { return node; }
    Ogre::Entity* GetEntity() const { return entity; }
    const Ogre::MaterialPtr& GetMaterial() const { return material; }
    const std::string& GetName() const { return name; }

private:
    void InitModel();
    void CreateNode();
    bool CreateEntity();
    void CreateMaterial();

    std::string name;
    std::string meshResource;
    Ogre::SceneManager* sceneManager;
    Ogre::SceneNode* node = nullptr;
    Ogre::SceneNode* parentNode;
    Ogre::Entity* entity = nullptr;
    Ogre::MaterialPtr material;
};

}  // namespace tarnview

#endif
