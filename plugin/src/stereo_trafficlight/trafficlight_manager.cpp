/*
 * Keeps, for every intersection seen so far, a child scene node of the display's node holding six
 * light groups of meshes; these are created on demand and reused by later messages, never rebuilt.
 * SetData undoes the previous drawing using the previous message, stores the new one and grows the
 * intersections to its size. It then shows, colours and lays out the groups whose lights are
 * present, poses each intersection node and starts its lifetime timer. Each intersection owns a
 * single-shot timer whose timeout hides that intersection's node.
 */
#include "stereo_trafficlight/trafficlight_manager.h"

#include <algorithm>
#include <limits>

#include <QTimer>
#include <QVariant>

#include <OgreQuaternion.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include "stereo_trafficlight/traffic_light_field_check.h"
#include "stereo_trafficlight/trafficlight_model.h"

namespace tarnview {

namespace {

const std::string kMeshPath = "package://tarnview/media/mesh/";
constexpr int kGroupCount = 6;
constexpr uint8_t kStateUnknown = 0;
constexpr uint8_t kStateBlack = 4;
constexpr uint8_t kTypeOutsideBack = 6;
constexpr uint8_t kTypeRoundBack = 7;
constexpr std::size_t kFirstModelIndex = 1;
constexpr std::size_t kMinLampGroupSize = 4;
constexpr std::size_t kArrowGroupSize = 7;

// Model numbers are unique in the process, not only per manager: every model names its
// material after its number, and Ogre refuses a second material of the same name (two
// displays, or a display removed and added again).
uint32_t NextModelNumber()
{
    static uint32_t next = 0;
    return next++;
}

}  // namespace

TrafficlightManager::TrafficlightManager(Ogre::SceneManager* sceneManager, Ogre::SceneNode* rootNode)
    : sceneManager(sceneManager), rootNode(rootNode)
{
    // Each entry pairs a group position with the light type that group shows. Creation, SetView
    // and layout all walk the map in its iteration order, so the i-th group of every intersection
    // is always the same light type.
    groupLightTypes.insert(0, 4);
    groupLightTypes.insert(1, 2);
    groupLightTypes.insert(2, 1);
    groupLightTypes.insert(3, 0);
    groupLightTypes.insert(4, 3);
    groupLightTypes.insert(5, 5);
}

TrafficlightManager::~TrafficlightManager()
{
    if (sceneManager == nullptr) {
        return;
    }
    // The lifetime timers are QObject children of the manager and are deleted with it.
    for (auto& groups : intersectionGroups) {
        for (LightGroup* group : groups) {
            for (TrafficlightModel* model : group->models) {
                delete model;
            }
            delete group;
        }
    }
    intersectionGroups.clear();
    for (Ogre::SceneNode* node : intersectionNodes) {
        sceneManager->destroySceneNode(node);
    }
    intersectionNodes.clear();
}

int TrafficlightManager::LifetimeInterval(int32_t seconds)
{
    // Seconds to milliseconds in 64 bits, capped at the largest int32: 3 gives 3000, while
    // 3,000,000 would give 3,000,000,000 and is capped to 2,147,483,647.
    const int64_t milliseconds = static_cast<int64_t>(seconds) * 1000;
    return static_cast<int>(std::min<int64_t>(milliseconds, std::numeric_limits<int32_t>::max()));
}

void TrafficlightManager::SetData(const tarn_msgs::StereoTrafficLightArray& message)
{
    // Stopped first so a timer left from the previous message cannot hide an intersection of the
    // new drawing.
    for (QTimer* timer : lifetimeTimers) {
        if (timer->isActive()) {
            timer->stop();
        }
    }
    // Runs before frameData is replaced, because the reset reads the previous message to find
    // which backboards were pitched for a horizontal layout. After an empty frame everything is
    // already hidden, and before the first message nothing is shown, so both cases skip it.
    if (hasReceivedData && !isLastFrameEmpty) {
        ResetView();
    }
    frameData = message;
    hasReceivedData = true;
    // A message with no intersections also counts as empty, since all_of over an empty list is
    // true. Nothing is drawn, and the next message skips the reset.
    if (IsEmptyFrameData(message)) {
        isLastFrameEmpty = true;
        return;
    }
    isLastFrameEmpty = false;
    // Signed, so a shorter message gives a negative count and creates nothing; e.g. 3
    // intersections held and 5 received create two more. None are ever removed.
    const int missing =
        static_cast<int>(message.trafficLightList.size()) - static_cast<int>(intersectionGroups.size());
    for (int i = 0; i < missing; ++i) {
        CreateIntersectionTrafficlight();
    }
    DisplayTrafficlight();
}

void TrafficlightManager::HideAll()
{
    for (Ogre::SceneNode* node : intersectionNodes) {
        // The cascade hides every object under the node, whether attached directly or to child
        // nodes, so all models of the intersection vanish.
        node->setVisible(false, true);
    }
}

void TrafficlightManager::HideAssignedIntersection()
{
    auto* timer = qobject_cast<QTimer*>(sender());
    if (timer == nullptr) {
        return;
    }
    bool ok = false;
    // The index was stored at creation as the timer's position. It equals its intersection node's
    // position because both are appended in the same call. A missing or out-of-range property is
    // ignored.
    const int index = timer->property(timerIndexProperty.c_str()).toInt(&ok);
    if (ok && index >= 0 && static_cast<std::size_t>(index) < intersectionNodes.size()) {
        intersectionNodes[static_cast<std::size_t>(index)]->setVisible(false, true);
    }
}

void TrafficlightManager::ResetView()
{
    Reset();
    HideAll();
}

void TrafficlightManager::Reset()
{
    // Restores the orientations and colours of every intersection. Positions and scales are left
    // alone, since the next drawing sets them again for every intersection it shows.
    ResetOutsideBackOritation();
    for (std::size_t i = 0; i < intersectionGroups.size(); ++i) {
        ResetIntersectionNode(static_cast<int>(i));
        ResetModelColor(static_cast<int>(i));
    }
}

// Only a message without any light is empty; an intersection without lights is left
// out on its own and does not blank the others.
bool TrafficlightManager::IsEmptyFrameData(const tarn_msgs::StereoTrafficLightArray& message) const
{
    return std::all_of(message.trafficLightList.begin(), message.trafficLightList.end(),
                       [](const tarn_msgs::StereoTrafficLight& group) { return group.lightList.empty(); });
}

bool TrafficlightManager::IsShownIntersection(const tarn_msgs::StereoTrafficLight& group) const
{
    // Drawn only with at least one light and with every group and light field in range.
    return !group.lightList.empty() && TrafficLightFieldCheck::StereoTrafficLightDataAvailable(group);
}

void TrafficlightManager::DisplayTrafficlight()
{
    // Bounded by both sizes, as no intersection is created while the root node is null.
    for (std::size_t i = 0; i < frameData.trafficLightList.size() && i < intersectionGroups.size(); ++i) {
        if (IsShownIntersection(frameData.trafficLightList[i])) {
            SetView(static_cast<int>(i));
        }
    }
    IntersectionNodeManage();
    SetLifetime();
}

void TrafficlightManager::SetLifetime()
{
    for (std::size_t i = 0; i < frameData.trafficLightList.size() && i < lifetimeTimers.size(); ++i) {
        const tarn_msgs::StereoTrafficLight& group = frameData.trafficLightList[i];
        // Only a positive seconds field starts the timer, and nanoseconds are ignored. With 0 the
        // intersection stays until the next message replaces the drawing.
        if (IsShownIntersection(group) && group.lifetime.sec > 0) {
            lifetimeTimers[i]->setSingleShot(true);
            lifetimeTimers[i]->start(LifetimeInterval(group.lifetime.sec));
        }
    }
}

void TrafficlightManager::CreateIntersectionTrafficlight()
{
    if (rootNode == nullptr) {
        return;
    }
    // Only past the null check, so intersectionNodes, intersectionGroups and lifetimeTimers grow
    // together.
    Ogre::SceneNode* node = rootNode->createChildSceneNode();
    intersectionNodes.push_back(node);
    std::vector<LightGroup*> groups;
    // Each group is built from a placeholder light of the group's type, dark and with countdown 0;
    // isLightExist stays false until SetView finds that type in a message.
    for (auto entry = groupLightTypes.constBegin(); entry != groupLightTypes.constEnd(); ++entry) {
        tarn_msgs::Light light;
        light.type = entry.value();
        light.state = kStateBlack;
        light.countdownValue = 0;
        std::vector<TrafficlightModel*> models;
        CreateSingleGroupTrafficlight(light, models, node);
        auto* group = new LightGroup();
        group->models = models;
        group->lightType = entry.value();
        group->isLightExist = false;
        groups.push_back(group);
    }
    intersectionGroups.push_back(groups);
    // Parented to the manager for deletion; its index property ties its timeout to this
    // intersection.
    auto* timer = new QTimer(this);
    timer->setProperty(timerIndexProperty.c_str(), static_cast<int>(lifetimeTimers.size()));
    connect(timer, &QTimer::timeout, this, &TrafficlightManager::HideAssignedIntersection);
    lifetimeTimers.push_back(timer);
}

void TrafficlightManager::CreateSingleGroupTrafficlight(const tarn_msgs::Light& light,
                                                        std::vector<TrafficlightModel*>& models,
                                                        Ogre::SceneNode* node)
{
    // Model layout of a group: 0 is the backboard and 1 to 3 the three lamps, and arrow types add
    // three arrows after them, 7 in all. A countdown group holds its board at 0, left digits 0 to
    // 13 at 1 to 14 and right digits 0 to 9 at 15 to 24. Creation stops early without a scene
    // manager or node, so users check sizes before indexing.
    models.clear();
    if (!TrafficlightModel::IsCountdownLight(light.type)) {
        CreateBackBoard(models, node, 0);
        CreateCircleLight(light, models, node, 0);
        if (TrafficlightModel::IsArrowLight(light.type)) {
            CreateArrowLight(light, models, node, 0);
        }
    } else {
        CreateNumber(light, models, node, 0);
    }
}

TrafficlightModel* TrafficlightManager::CreateModel(const std::string& suffix, const std::string& mesh,
                                                    Ogre::SceneNode* node, int intersection)
{
    // The name joins the process-wide number, the intersection number and the suffix, e.g.
    // "12,road[0]-backboard". Every caller passes 0 for the intersection, so uniqueness rests on
    // the number alone.
    modelIndex = NextModelNumber();
    const std::string name =
        std::to_string(modelIndex) + "," + "road[" + std::to_string(intersection) + "]" + suffix;
    return new TrafficlightModel(name, kMeshPath + mesh, sceneManager, node);
}

void TrafficlightManager::CreateBackBoard(std::vector<TrafficlightModel*>& models, Ogre::SceneNode* node,
                                          int intersection)
{
    if (sceneManager == nullptr || node == nullptr) {
        return;
    }
    TrafficlightModel* model = CreateModel("-backboard", "cubeBack.dae", node, intersection);
    model->type = kTypeOutsideBack;
    model->state = kStateUnknown;
    model->countdownValue = 0;
    model->SetColor();
    models.push_back(model);
}

void TrafficlightManager::CreateCircleLight(const tarn_msgs::Light& light, std::vector<TrafficlightModel*>& models,
                                            Ogre::SceneNode* node, int intersection)
{
    if (sceneManager == nullptr || node == nullptr) {
        return;
    }
    for (int k = 0; k < 3; ++k) {
        TrafficlightModel* model =
            CreateModel("-circleobj:" + std::to_string(k), "board_circle.dae", node, intersection);
        // In groups that are not round lights, the lamps get the round-back type instead of the
        // light's own.
        model->type = TrafficlightModel::IsRoundLight(light.type) ? light.type : kTypeRoundBack;
        model->state = kStateBlack;
        model->countdownValue = 0;
        model->SetColor();
        models.push_back(model);
    }
}

void TrafficlightManager::CreateArrowLight(const tarn_msgs::Light& light, std::vector<TrafficlightModel*>& models,
                                           Ogre::SceneNode* node, int intersection)
{
    if (sceneManager == nullptr || node == nullptr) {
        return;
    }
    // Light type 4 uses the arrow_back mesh and every other arrow type uses arrow_left;
    // SetDirection is then applied to each model.
    const std::string mesh = light.type == 4 ? "arrow_back.dae" : "arrow_left.dae";
    for (int k = 0; k < 3; ++k) {
        TrafficlightModel* model = CreateModel("-arrowobj:" + std::to_string(k), mesh, node, intersection);
        model->type = light.type;
        model->state = light.state;
        model->countdownValue = 0;
        model->SetColor();
        SetArrowDirection(model);
        models.push_back(model);
    }
}

void TrafficlightManager::CreateNumber(const tarn_msgs::Light& light, std::vector<TrafficlightModel*>& models,
                                       Ogre::SceneNode* node, int intersection)
{
    if (sceneManager == nullptr || node == nullptr) {
        return;
    }
    TrafficlightModel* board = CreateModel("-numberBackboard", "num_back.dae", node, intersection);
    board->type = kTypeOutsideBack;
    board->state = kStateUnknown;
    board->countdownValue = 0;
    board->SetColor();
    models.push_back(board);
    // Each digit model is named and meshed after its glyph; e.g. value 12 gives "-leftnumber:c"
    // and digital_c.dae. The left digit has 14 glyphs (0 to 9, a to d) and the right one has 10.
    const auto addDigit = [&](const std::string& suffix, int value) {
        const std::string glyph = TransformNumToString(value);
        TrafficlightModel* model = CreateModel(suffix + glyph, "digital_" + glyph + ".dae", node, intersection);
        model->type = light.type;
        model->state = light.state;
        model->countdownValue = light.countdownValue;
        model->SetColor();
        models.push_back(model);
    };
    for (int value = 0; value < 14; ++value) {
        addDigit("-leftnumber:", value);
    }
    for (int value = 0; value < 10; ++value) {
        addDigit("-rightnumber:", value);
    }
}

void TrafficlightManager::SetArrowDirection(TrafficlightModel* model)
{
    if (model != nullptr) {
        model->SetDirection();
    }
}

std::string TrafficlightManager::TransformNumToString(int value) const
{
    // Values 10 to 13 map to the letters a to d; 140 and above fall back to 0.
    if (value >= 140) {
        value = 0;
    }
    switch (value) {
        case 10:
            return "a";
        case 11:
            return "b";
        case 12:
            return "c";
        case 13:
            return "d";
        default:
            return std::to_string(value);
    }
}

bool TrafficlightManager::IsAssignedLightExist(const tarn_msgs::StereoTrafficLight& group, uint8_t lightType,
                                               int& index)
{
    // The first light of the type wins and later duplicates are ignored; index is left unchanged
    // when none matches.
    for (std::size_t i = 0; i < group.lightList.size(); ++i) {
        if (group.lightList[i].type == lightType) {
            index = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

void TrafficlightManager::SetView(int intersection)
{
    const tarn_msgs::StereoTrafficLight& record = frameData.trafficLightList[static_cast<std::size_t>(intersection)];
    std::vector<LightGroup*>& groups = intersectionGroups[static_cast<std::size_t>(intersection)];
    int lightIndex = -1;
    uint8_t tens = 0;
    uint8_t ones = 0;
    int position = 0;
    // Walks the groups in map order alongside their positions. A group whose type the message
    // lacks stays hidden from HideAll, and the layout skips it through isLightExist.
    for (auto entry = groupLightTypes.constBegin(); entry != groupLightTypes.constEnd(); ++entry, ++position) {
        if (position >= static_cast<int>(groups.size())) {
            break;
        }
        LightGroup* group = groups[static_cast<std::size_t>(position)];
        group->isLightExist = IsAssignedLightExist(record, entry.value(), lightIndex);
        if (!group->isLightExist) {
            continue;
        }
        const tarn_msgs::Light& light = record.lightList[static_cast<std::size_t>(lightIndex)];
        if (!TrafficlightModel::IsCountdownLight(light.type)) {
            for (TrafficlightModel* model : group->models) {
                model->SetVisible(true);
            }
        } else {
            GetCountdownIndex(light.countdownValue, tens, ones);
            // Only the board and the two digit models for the value are shown; the other 22 digits
            // stay hidden.
            for (std::size_t index : {std::size_t{0}, std::size_t{tens}, std::size_t{ones}}) {
                if (index < group->models.size()) {
                    group->models[index]->SetVisible(true);
                }
            }
        }
        SetDisplayColor(light, group->models);
    }
    // tens and ones hold the digits of the last countdown light found, or 0 when there is none,
    // and the layout uses them only for countdown groups.
    SetLightView(record, groups, tens, ones);
}

void TrafficlightManager::SetDisplayColor(const tarn_msgs::Light& light, std::vector<TrafficlightModel*>& models)
{
    // Groups cut short at creation are not coloured.
    if (models.size() < kMinLampGroupSize) {
        return;
    }
    if (TrafficlightModel::IsRoundLight(light.type)) {
        SetRoundLightDisplayColor(light, models);
    } else if (TrafficlightModel::IsCountdownLight(light.type)) {
        SetCountdownLightDisplayColor(light, models);
    } else {
        SetArrowLightDisplayColor(light, models);
    }
}

namespace {
void Colour(TrafficlightModel* model, const tarn_msgs::Light& light)
{
    model->type = light.type;
    model->state = light.state;
    model->countdownValue = light.countdownValue;
    model->SetColor();
}
}  // namespace

void TrafficlightManager::SetRoundLightDisplayColor(const tarn_msgs::Light& light,
                                                    std::vector<TrafficlightModel*>& models)
{
    // States 1 to 3 light only their own lamp, e.g. state 2 colours models[2]; any other state
    // colours all three. Lamps not coloured stay dark from the reset.
    if (light.state >= 1 && light.state <= 3) {
        Colour(models[kFirstModelIndex + light.state - 1], light);
    } else {
        for (std::size_t k = 0; k < 3; ++k) {
            Colour(models[kFirstModelIndex + k], light);
        }
    }
}

void TrafficlightManager::SetArrowLightDisplayColor(const tarn_msgs::Light& light,
                                                    std::vector<TrafficlightModel*>& models)
{
    if (models.size() < kArrowGroupSize) {
        return;
    }
    // Same state-to-lamp rule as the round lights, applied to the three arrows counted from
    // arrowStartIndex.
    if (light.state >= 1 && light.state <= 3) {
        Colour(models[arrowStartIndex + light.state - 1], light);
    } else {
        for (std::size_t k = 0; k < 3; ++k) {
            Colour(models[arrowStartIndex + k], light);
        }
    }
}

void TrafficlightManager::SetCountdownLightDisplayColor(const tarn_msgs::Light& light,
                                                        std::vector<TrafficlightModel*>& models)
{
    uint8_t tens = 0;
    uint8_t ones = 0;
    // Colours only the two digit models shown for the value, with bounds checked against the
    // group's real size.
    GetCountdownIndex(light.countdownValue, tens, ones);
    if (tens < models.size()) {
        Colour(models[tens], light);
    }
    if (ones < models.size()) {
        Colour(models[ones], light);
    }
}

void TrafficlightManager::GetCountdownIndex(int value, uint8_t& tens, uint8_t& ones) const
{
    // Example: 37 gives tens = 3 + 1 = 4, the left glyph 3, and ones = 7 + 15 = 22, the right
    // glyph 7. 125 gives 13 (glyph c) and 20, and 5 shows a leading left 0. Values of 140 and
    // above show as 00.
    if (value >= 140) {
        value = 0;
    }
    tens = GetLeftCountdownIndex(value / 10);
    ones = GetRightCountdownIndex(value % 10);
}

uint8_t TrafficlightManager::GetLeftCountdownIndex(int digit) const
{
    // An out-of-range digit falls back to the model of glyph 0: index 1 on the left, 15 on the
    // right.
    return static_cast<uint8_t>(digit >= 0 && digit < 14 ? digit + 1 : 1);
}

uint8_t TrafficlightManager::GetRightCountdownIndex(int digit) const
{
    return static_cast<uint8_t>(digit >= 0 && digit < 10 ? digit + 15 : 15);
}

void TrafficlightManager::ResetModelColor(int intersection)
{
    for (LightGroup* group : intersectionGroups[static_cast<std::size_t>(intersection)]) {
        for (TrafficlightModel* model : group->models) {
            // Backboards return to the unknown state, and models of type up to 4 and round backs
            // return to dark. Any other model keeps its colour until Colour sets it again.
            if (TrafficlightModel::IsOutsideBack(model->type)) {
                model->state = kStateUnknown;
                model->SetColor();
            } else if (model->type <= 4 || TrafficlightModel::IsRoundBack(model->type)) {
                model->state = kStateBlack;
                model->SetColor();
            }
        }
    }
}

// ---- Layout ----

void TrafficlightManager::SetLightView(const tarn_msgs::StereoTrafficLight& group,
                                       const std::vector<LightGroup*>& groups, uint8_t tens, uint8_t ones)
{
    // Direction 1 lays the groups out in a row and anything else in a column; a drawn group always
    // has 0 or 1.
    if (group.direction == 1) {
        SetHorizontalView(groups, tens, ones);
    } else {
        SetVerticalView(groups, tens, ones);
    }
}

void TrafficlightManager::SetVerticalView(const std::vector<LightGroup*>& groups, uint8_t tens, uint8_t ones)
{
    const float n = static_cast<float>(
        std::count_if(groups.begin(), groups.end(), [](const LightGroup* g) { return g->isLightExist; }));
    // Counts only groups with a light, so absent groups leave no gap. Drawn group k is placed at y
    // = k * 0.8 minus this start, which shifts the whole column as n changes.
    verticalStartY = (n * 0.8F - 0.2F) / modelScale - 0.6F / modelScale;
    verticalGroupIndex = -1;
    for (const LightGroup* group : groups) {
        SetSingleGroupVerticalView(*group, tens, ones);
    }
}

void TrafficlightManager::SetSingleGroupVerticalView(const LightGroup& group, uint8_t tens, uint8_t ones)
{
    if (!group.isLightExist || group.models.empty()) {
        return;
    }
    // Counter of drawn groups, reset to -1 by SetVerticalView, so the first drawn group gets 0.
    ++verticalGroupIndex;
    const float x = 0.138F / modelScale;
    const float y = static_cast<float>(verticalGroupIndex) * 0.8F - verticalStartY;
    const float zBase = centerZ - 0.4F;
    const float zTop = zBase + 0.4F;
    const std::vector<TrafficlightModel*>& models = group.models;
    // The backboard sits at the top lamp's height, 0.1 lower in x than the lamps. Lamps k = 0 to 2
    // rise in 0.4 steps from centerZ - 0.4, so the lamp for state k + 1 sits at step k.
    models[0]->SetPosition(x - 0.1F, y, zTop);
    if (TrafficlightModel::IsArrowLight(group.lightType) && models.size() >= kArrowGroupSize) {
        for (std::size_t k = 0; k < 3; ++k) {
            const float zk = static_cast<float>(k) * 0.4F + zBase;
            models[kFirstModelIndex + k]->SetPosition(x, y, zk);
            TrafficlightModel* arrow = models[arrowStartIndex + k];
            // Type 2 arrows shift by +arrowOffset in y and type 3 by -arrowOffset; any other arrow
            // drops by arrowOffset in z.
            if (group.lightType == 2) {
                arrow->SetPosition(x + arrowOffsetX, y + arrowOffset, zk);
            } else if (group.lightType == 3) {
                arrow->SetPosition(x + arrowOffsetX, y - arrowOffset, zk);
            } else {
                arrow->SetPosition(x + arrowOffsetX, y, zk - arrowOffset);
            }
        }
    } else if (TrafficlightModel::IsRoundLight(group.lightType) && models.size() >= kMinLampGroupSize) {
        for (std::size_t k = 0; k < 3; ++k) {
            models[kFirstModelIndex + k]->SetPosition(x, y, static_cast<float>(k) * 0.4F + zBase - arrowOffset);
        }
    } else if (TrafficlightModel::IsCountdownLight(group.lightType)) {
        if (tens < models.size()) {
            // The two digits sit 0.09 to either side of the group's y, at the top height.
            models[tens]->SetPosition(x, y - 0.09F, zTop);
        }
        if (ones < models.size()) {
            models[ones]->SetPosition(x, y + 0.09F, zTop);
        }
    }
}

void TrafficlightManager::SetHorizontalView(const std::vector<LightGroup*>& groups, uint8_t tens, uint8_t ones)
{
    const float n = static_cast<float>(
        std::count_if(groups.begin(), groups.end(), [](const LightGroup* g) { return g->isLightExist; }));
    // Groups are 1.6 apart in the row: drawn group k sits at y = k * 1.6 + 0.4 minus this start,
    // and its lamps then step 0.4 lower in y.
    horizontalStartY = ((n - 1.0F) * 1.6F + countdownMargin) / modelScale - horizontalMargin / modelScale;
    horizontalGroupIndex = -1;
    for (unsigned position = 0; position < groups.size(); ++position) {
        SetSingleGroupHorizontalView(groups, tens, ones, position);
    }
}

void TrafficlightManager::SetSingleGroupHorizontalView(const std::vector<LightGroup*>& groups, uint8_t tens,
                                                       uint8_t ones, unsigned position)
{
    const LightGroup& group = *groups[position];
    if (!group.isLightExist || group.models.empty()) {
        return;
    }
    ++horizontalGroupIndex;
    const float x = 0.138F / modelScale;
    const float y = static_cast<float>(horizontalGroupIndex) * 1.6F + 0.4F - horizontalStartY;
    const float z = centerZ - 0.5F;
    const std::vector<TrafficlightModel*>& models = group.models;
    // The pitch turns relative to the current orientation, so it would add up across drawings;
    // ResetOutsideBackOritation returns the backboard to identity before each new drawing.
    if (models[0]->GetNode() != nullptr) {
        models[0]->GetNode()->pitch(
            Ogre::Radian(-3.14F / static_cast<float>(angleBase) * static_cast<float>(rotateAngle)));
    }
    // Only the last group in map order, when drawn, offsets its backboard by 0.4 * modelScale, as
    // its countdown digits below also do.
    if (position + 1 == groups.size()) {
        models[0]->SetPosition(x - 0.1F, y - 0.4F * modelScale, z);
    } else {
        models[0]->SetPosition(x - 0.1F, y - 0.4F, z);
    }
    if (TrafficlightModel::IsArrowLight(group.lightType) && models.size() >= kArrowGroupSize) {
        for (std::size_t k = 0; k < 3; ++k) {
            const float yk = y - static_cast<float>(k) * 0.4F;
            models[kFirstModelIndex + k]->SetPosition(x, yk, z);
            TrafficlightModel* arrow = models[arrowStartIndex + k];
            if (group.lightType == 2) {
                arrow->SetPosition(x + arrowOffsetX, yk + arrowOffset, z);
            } else if (group.lightType == 3) {
                arrow->SetPosition(x + arrowOffsetX, yk - arrowOffset, z);
            } else {
                arrow->SetPosition(x + arrowOffsetX, yk, z - arrowOffset);
            }
        }
    } else if (TrafficlightModel::IsRoundLight(group.lightType) && models.size() >= kMinLampGroupSize) {
        for (std::size_t k = 0; k < 3; ++k) {
            models[kFirstModelIndex + k]->SetPosition(x, y - static_cast<float>(k) * 0.4F, z);
        }
    } else if (TrafficlightModel::IsCountdownLight(group.lightType)) {
        if (tens < models.size()) {
            models[tens]->SetPosition(x, y - 0.4F * modelScale - 0.09F, z);
        }
        if (ones < models.size()) {
            models[ones]->SetPosition(x, y - 0.4F * modelScale + 0.09F, z);
        }
    }
}

void TrafficlightManager::IntersectionNodeManage()
{
    const float limit = 1e-6F;
    for (std::size_t i = 0; i < frameData.trafficLightList.size() && i < intersectionNodes.size(); ++i) {
        const tarn_msgs::StereoTrafficLight& group = frameData.trafficLightList[i];
        if (!IsShownIntersection(group)) {
            continue;
        }
        Ogre::SceneNode* node = intersectionNodes[i];
        const auto& t = group.transform.translation;
        // A horizontal intersection is raised by 0.5 in z.
        const double z = group.direction == 1 ? t.z + 0.5 : t.z;
        node->setPosition(static_cast<float>(t.x), static_cast<float>(t.y), static_cast<float>(z));
        const float scale = static_cast<float>(group.scale);
        node->setScale(scale, scale, scale);
        const auto& r = group.transform.rotation;
        // Ogre takes w first, while the message stores it last.
        Ogre::Quaternion q(static_cast<float>(r.w), static_cast<float>(r.x), static_cast<float>(r.y),
                           static_cast<float>(r.z));
        const auto small = [limit](float v) { return v >= -limit && v <= limit; };
        // A quaternion with every component within 1e-6 of zero cannot be normalised, so the node
        // keeps the identity orientation the reset gave it.
        if (small(q.x) && small(q.y) && small(q.z) && small(q.w)) {
            continue;
        }
        // Unnormalised, the quaternion would scale the board as well as turn it.
        q.normalise();
        node->setOrientation(q);
    }
}

void TrafficlightManager::ResetOutsideBackOritation()
{
    for (std::size_t i = 0; i < frameData.trafficLightList.size() && i < intersectionGroups.size(); ++i) {
        const tarn_msgs::StereoTrafficLight& group = frameData.trafficLightList[i];
        // Undoes the pitch of horizontal backboards drawn from this message, so it must run while
        // frameData and isLightExist still describe the drawing being undone.
        if (!TrafficLightFieldCheck::StereoTrafficLightDataAvailable(group) || group.direction == 0) {
            continue;
        }
        for (LightGroup* lightGroup : intersectionGroups[i]) {
            if (lightGroup->isLightExist && !lightGroup->models.empty() &&
                lightGroup->models[0]->GetNode() != nullptr) {
                lightGroup->models[0]->GetNode()->setOrientation(Ogre::Quaternion::IDENTITY);
            }
        }
    }
}

void TrafficlightManager::ResetIntersectionNode(int intersection)
{
    // Only orientation is reset; position and scale are set again whenever the intersection is
    // next drawn.
    intersectionNodes[static_cast<std::size_t>(intersection)]->setOrientation(Ogre::Quaternion::IDENTITY);
}

}  // namespace tarnview
