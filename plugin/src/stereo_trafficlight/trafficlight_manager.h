/*
 * Declares the traffic light manager and the light group record it keeps in nested vectors, next
 * to its vectors of intersection scene nodes and lifetime timers. SetData is the public way in for
 * a message, and HideAll is the public way to hide everything. The private steps behind them fall
 * into four kinds: building models, colouring them from light records, laying out groups, and
 * placing intersection nodes. A countdown value is split into tens and ones glyph indices, which
 * the layout methods then take as arguments.
 */
#ifndef TARNVIEW_STEREO_TRAFFICLIGHT_TRAFFICLIGHT_MANAGER_H
#define TARNVIEW_STEREO_TRAFFICLIGHT_TRAFFICLIGHT_MANAGER_H

#include <cstdint>
#include <string>
#include <vector>

#include <QMap>
#include <QObject>

#include <tarn_msgs/StereoTrafficLightArray.h>

class QTimer;

namespace Ogre {
class SceneManager;
class SceneNode;
}  // namespace Ogre

namespace tarnview {

class TrafficlightModel;

// One light group of an intersection: its models in creation order (back board, three
// discs or lamps, three arrows; or number board, 14 tens and 10 ones glyphs).
struct LightGroup {
    // Indices follow creation order. In a light group the back board is at 0, the discs at 1 to 3,
    // and the arrows run from arrowStartIndex, 4, to 6.
    std::vector<TrafficlightModel*> models;
    uint8_t lightType = 0;
    bool isLightExist = false;
};

// Turns traffic light messages into models: builds the 57 models of an intersection
// once, then only shows, colours, lays out, places and times them out. Everything hangs
// below the root node it is given. GUI thread only.
class TrafficlightManager : public QObject {
    Q_OBJECT
public:
    TrafficlightManager(Ogre::SceneManager* sceneManager, Ogre::SceneNode* rootNode);
    ~TrafficlightManager() override;

    // Copying is disabled because the members hold raw pointers to groups, nodes and timers. A
    // default copy would share every one of them with the original.
    TrafficlightManager(const TrafficlightManager&) = delete;
    TrafficlightManager& operator=(const TrafficlightManager&) = delete;

    void SetData(const tarn_msgs::StereoTrafficLightArray& message);
    void HideAll();

    // For inspection.
    const std::vector<std::vector<LightGroup*>>& IntersectionGroups() const { return intersectionGroups; }
    const std::vector<Ogre::SceneNode*>& IntersectionNodes() const { return intersectionNodes; }
    const std::vector<QTimer*>& LifetimeTimers() const { return lifetimeTimers; }
    // Lifetime of a group in milliseconds as a timer interval: 64-bit arithmetic, capped
    // at the largest interval a timer takes.
    static int LifetimeInterval(int32_t seconds);

private slots:
    // As a slot it can be the target of a signal connection made inside the class. Being private,
    // no code outside the class can call it directly.
    void HideAssignedIntersection();

private:
    void ResetView();
    void Reset();
    void DisplayTrafficlight();
    void SetLifetime();
    void CreateIntersectionTrafficlight();
    void ResetModelColor(int intersection);
    void SetView(int intersection);
    bool IsEmptyFrameData(const tarn_msgs::StereoTrafficLightArray& message) const;
    bool IsShownIntersection(const tarn_msgs::StereoTrafficLight& group) const;
    // Gives its result two ways: the return value says whether a light of lightType was found in
    // the group, and index is an out-parameter written through the reference.
    bool IsAssignedLightExist(const tarn_msgs::StereoTrafficLight& group, uint8_t lightType, int& index);
    void CreateSingleGroupTrafficlight(const tarn_msgs::Light& light, std::vector<TrafficlightModel*>& models,
                                       Ogre::SceneNode* node);
    void CreateBackBoard(std::vector<TrafficlightModel*>& models, Ogre::SceneNode* node, int intersection);
    void CreateCircleLight(const tarn_msgs::Light& light, std::vector<TrafficlightModel*>& models,
                           Ogre::SceneNode* node, int intersection);
    void CreateArrowLight(const tarn_msgs::Light& light, std::vector<TrafficlightModel*>& models,
                          Ogre::SceneNode* node, int intersection);
    void CreateNumber(const tarn_msgs::Light& light, std::vector<TrafficlightModel*>& models, Ogre::SceneNode* node,
                      int intersection);
    TrafficlightModel* CreateModel(const std::string& suffix, const std::string& mesh, Ogre::SceneNode* node,
                                   int intersection);
    void SetArrowDirection(TrafficlightModel* model);
    void SetDisplayColor(const tarn_msgs::Light& light, std::vector<TrafficlightModel*>& models);
    void SetRoundLightDisplayColor(const tarn_msgs::Light& light, std::vector<TrafficlightModel*>& models);
    void SetArrowLightDisplayColor(const tarn_msgs::Light& light, std::vector<TrafficlightModel*>& models);
    void SetCountdownLightDisplayColor(const tarn_msgs::Light& light, std::vector<TrafficlightModel*>& models);
    // Splits value into a tens glyph index and a ones glyph index through the two out-parameters.
    // These are the tens and ones that SetLightView and the other layout methods take.
    void GetCountdownIndex(int value, uint8_t& tens, uint8_t& ones) const;
    uint8_t GetLeftCountdownIndex(int digit) const;
    uint8_t GetRightCountdownIndex(int digit) const;
    std::string TransformNumToString(int value) const;

    // Layout of the groups of one intersection and placement of the intersections.
    void SetLightView(const tarn_msgs::StereoTrafficLight& group, const std::vector<LightGroup*>& groups,
                      uint8_t tens, uint8_t ones);
    void SetVerticalView(const std::vector<LightGroup*>& groups, uint8_t tens, uint8_t ones);
    void SetHorizontalView(const std::vector<LightGroup*>& groups, uint8_t tens, uint8_t ones);
    void SetSingleGroupVerticalView(const LightGroup& group, uint8_t tens, uint8_t ones);
    void SetSingleGroupHorizontalView(const std::vector<LightGroup*>& groups, uint8_t tens, uint8_t ones,
                                      unsigned position);
    void IntersectionNodeManage();
    void ResetOutsideBackOritation();
    void ResetIntersectionNode(int intersection);

    float arrowOffsetX = 0.02F;
    float arrowOffset = 0.02F;
    float centerZ = 0.0F;
    // Unsigned 32-bit counter, so it wraps to 0 after 4294967295 rather than overflowing.
    uint32_t modelIndex = 0;
    Ogre::SceneManager* sceneManager;
    tarn_msgs::StereoTrafficLightArray frameData;
    std::vector<std::vector<LightGroup*>> intersectionGroups;
    std::vector<Ogre::SceneNode*> intersectionNodes;
    QMap<int, uint8_t> groupLightTypes;
    std::vector<QTimer*> lifetimeTimers;
    bool hasReceivedData = false;
    bool isLastFrameEmpty = false;
    // Both angles fit in uint8_t, whose range is 0 to 255; a value above 255 here would wrap.
    uint8_t angleBase = 180;
    uint8_t rotateAngle = 90;
    float modelScale = 2.0F;
    // 4 is the first arrow's index in a light group's models, because the back board at 0 and the
    // three discs at 1 to 3 come before it.
    uint8_t arrowStartIndex = 4;
    float horizontalMargin = 1.3F;
    float countdownMargin = 0.63F;
    float verticalStartY = 0.0F;
    float horizontalStartY = 0.0F;
    // Both group indices start at -1, which is below any valid vector index.
    int32_t horizontalGroupIndex = -1;
    int32_t verticalGroupIndex = -1;
    // Every node the manager makes hangs below this node, as the constructor receives it; the
    // manager keeps only the pointer.
    Ogre::SceneNode* rootNode;
    std::string timerIndexProperty = "timerindex";
};

}  // namespace tarnview

#endif
