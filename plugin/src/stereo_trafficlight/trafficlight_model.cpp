/*
 * Wraps one traffic light part in Ogre objects. Construction makes a child scene node under the
 * given parent, loads the mesh through rviz, creates an entity and a material named after the
 * model, colours it black, attaches it and hides it. Colour is changed only through the first
 * technique of the model's own material. State codes 1 to 4 map to green, yellow, red and black,
 * and any other code maps to grey. The destructor detaches and destroys the entity, destroys the
 * node, and removes the material from the material manager.
 */
#include "stereo_trafficlight/trafficlight_model.h"

#include <OgreEntity.h>
#include <OgreMaterialManager.h>
#include <OgreMesh.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>

#include <rviz/mesh_loader.h>

namespace tarnview {

namespace {
// At or above this alpha a model is drawn opaque.
const float kOpaqueAlpha = 0.9998F;
}  // namespace

TrafficlightModel::TrafficlightModel(const std::string& name, const std::string& meshResource,
                                     Ogre::SceneManager* sceneManager, Ogre::SceneNode* parentNode)
    : name(name), meshResource(meshResource), sceneManager(sceneManager), parentNode(parentNode)
{
    // All setup runs inside the constructor, so a model is ready to colour, place and show as soon
    // as it exists.
    InitModel();
}

TrafficlightModel::~TrafficlightModel()
{
    // Detaching before destroying keeps the node from holding a freed entity. The else branch
    // covers a mesh that failed to load: there is a node but no entity, and the node is still
    // destroyed.
    if (sceneManager != nullptr && entity != nullptr && node != nullptr) {
        node->detachObject(entity);
        sceneManager->destroyEntity(entity);
        sceneManager->destroySceneNode(node);
        entity = nullptr;
        node = nullptr;
    } else if (sceneManager != nullptr && node != nullptr) {
        sceneManager->destroySceneNode(node);
        node = nullptr;
    }
    // The material goes with the model, so that its name can never clash with a later one.
    if (material) {
        Ogre::MaterialManager::getSingleton().remove(material);
        material.reset();
    }
}

void TrafficlightModel::InitModel()
{
    // CreateMaterial must run before SetColor, because SetColor returns early when there is no
    // material.
    CreateNode();
    CreateEntity();
    CreateMaterial();
    SetColor(Ogre::ColourValue::Black);
    // If the mesh failed to load, the entity is null, so nothing is attached and the hide call is
    // skipped. The node stays empty until the destructor removes it.
    if (entity != nullptr && node != nullptr) {
        entity->setMaterial(material);
        node->attachObject(entity);
        node->setVisible(false, true);
    }
}

void TrafficlightModel::CreateNode()
{
    if (parentNode != nullptr) {
        node = parentNode->createChildSceneNode();
    }
}

bool TrafficlightModel::CreateEntity()
{
    // The mesh is loaded before the entity check, so a second call reloads it and then returns
    // true without making a new entity.
    const Ogre::MeshPtr mesh = rviz::loadMeshFromResource(meshResource);
    if (!mesh || sceneManager == nullptr) {
        return false;
    }
    if (entity != nullptr) {
        return true;
    }
    // Ogre entity names must be unique within a scene manager, so two models given the same name
    // cannot both get an entity.
    entity = sceneManager->createEntity("trafficlight-entity-" + name, mesh->getName());
    return true;
}

void TrafficlightModel::CreateMaterial()
{
    // Ogre's material manager refuses a second resource with the same name, so each model name
    // must be unique while its model lives.
    material = Ogre::MaterialManager::getSingleton().create("material-" + name,
                                                           Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    material->setReceiveShadows(false);
    Ogre::Technique* technique = material->getTechnique(0);
    if (technique != nullptr) {
        technique->setLightingEnabled(true);
        // This grey ambient is replaced at once by the black from SetColor in InitModel.
        technique->setAmbient(0.5F, 0.5F, 0.5F);
    }
}

void TrafficlightModel::SetColor(const Ogre::ColourValue& colour)
{
    if (!material) {
        return;
    }
    Ogre::Technique* technique = material->getTechnique(0);
    if (technique == nullptr) {
        return;
    }
    // Ambient is half the colour. For example, red (1, 0, 0) gives an ambient of (0.5, 0, 0), so
    // unlit sides look darker than lit ones.
    technique->setAmbient(colour * 0.5F);
    technique->setDiffuse(colour);
    // Below the threshold the material blends with what lies behind it and stops writing depth, so
    // models behind it still show through. Every colour from ToOgreColor has alpha 1, so
    // SetColor() always takes the opaque branch.
    if (colour.a < kOpaqueAlpha) {
        technique->setSceneBlending(Ogre::SBT_TRANSPARENT_ALPHA);
        technique->setDepthWriteEnabled(false);
    } else {
        technique->setSceneBlending(Ogre::SBT_REPLACE);
        technique->setDepthWriteEnabled(true);
    }
}

void TrafficlightModel::SetColor()
{
    // Reads the state field that the manager writes, so that field must be set before this call.
    SetColor(ToOgreColor(state));
}

Ogre::ColourValue TrafficlightModel::ToOgreColor(unsigned char lightState) const
{
    switch (lightState) {
        case 1:
            return Ogre::ColourValue::Green;
        case 2:
            return Ogre::ColourValue(1.0F, 1.0F, 0.0F, 1.0F);
        case 3:
            return Ogre::ColourValue::Red;
        case 4:
            return Ogre::ColourValue::Black;
        default:
            return Ogre::ColourValue(0.5F, 0.5F, 0.5F, 1.0F);
    }
}

// Codes 0 to 5 match the IsRoundLight, IsArrowLight and IsCountdownLight predicates. The back
// codes 6 and 7, like any other code, return an empty string.
std::string TrafficlightModel::LightTypeToString(unsigned char lightType) const
{
    switch (lightType) {
        case 0:
            return "ROUND_LIGHT";
        case 1:
            return "STRAIGHT_ARROW";
        case 2:
            return "LEFT_ARROW";
        case 3:
            return "RIGHT_ARROW";
        case 4:
            return "U_TURN_ARROW";
        case 5:
            return "COUNTDOWN_LIGHT";
        default:
            return std::string();
    }
}

// Uses the same codes as ToOgreColor. Here an unknown code gives "UNKNOWN", where ToOgreColor
// gives grey.
std::string TrafficlightModel::LightColorToString(unsigned char lightState) const
{
    switch (lightState) {
        case 1:
            return "GREEN";
        case 2:
            return "YELLOW";
        case 3:
            return "RED";
        case 4:
            return "BLACK";
        default:
            return "UNKNOWN";
    }
}

void TrafficlightModel::SetVisible(bool visible)
{
    if (node != nullptr) {
        // The second argument passes visibility down to every child node as well.
        node->setVisible(visible, true);
    }
}

void TrafficlightModel::SetPosition(float x, float y, float z)
{
    if (node != nullptr) {
        node->setPosition(x, y, z);
    }
}

void TrafficlightModel::SetScale(float scale)
{
    if (node != nullptr) {
        node->setScale(scale, scale, scale);
    }
}

// Ogre's pitch rotates relative to the current orientation, so each call adds another turn:
// calling it twice for type 3 turns the arrow a full circle. Types 2 and 4 keep the mesh's own
// orientation.
void TrafficlightModel::SetDirection()
{
    if (node == nullptr) {
        return;
    }
    // The arrow mesh points left; these turns make it point straight ahead and right.
    if (type == 1) {
        node->pitch(Ogre::Radian(-1.57F));
    } else if (type == 3) {
        node->pitch(Ogre::Radian(-3.14F));
    }
}

}  // namespace tarnview
