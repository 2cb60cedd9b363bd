#ifndef TARNVIEW_OBJECT_ARRAY_OBJECT_ARRAY_VISUAL_H
#define TARNVIEW_OBJECT_ARRAY_OBJECT_ARRAY_VISUAL_H

#include <memory>
#include <vector>

#include <QObject>
#include <custom/ObjectArray.h>

namespace Ogre {
class SceneManager;
class SceneNode;
}  // namespace Ogre

namespace rviz {
class DisplayContext;
}

namespace tarnview {

struct ObjectArraySettings;
class MsgChecker;
class Object;

// Keeps Object instances alive between messages so that a message of no more objects
// than exist creates and destroys no scene object. Grows on demand, never shrinks; both
// lists work as stacks at their ends. GUI thread only.
class ObjectPool : public QObject {
    Q_OBJECT
public:
    ObjectPool(rviz::DisplayContext* context, Ogre::SceneNode* sceneNode,
               std::unique_ptr<ObjectArraySettings>& settings, std::unique_ptr<MsgChecker>& msgChecker);
    ~ObjectPool() override;

    // Creates n hidden objects on the idle list.
    void Init(unsigned long n);
    // Makes the working list hold exactly n objects (creating only the missing ones) and
    // returns it; element i draws element i of the message.
    const std::vector<std::unique_ptr<Object>>& Get(unsigned long n);
    // Hides every object; all of them become idle.
    void Reset();
    unsigned long GetUsedSize() const { return workingObjects.size(); }
    unsigned long GetIdleSize() const { return idleObjects.size(); }
    const std::vector<std::unique_ptr<Object>>& GetWorkingObjects() const { return workingObjects; }
    const std::vector<std::unique_ptr<Object>>& GetIdleObjects() const { return idleObjects; }

private:
    void InternalMoveToIdlePool(unsigned long k);
    void InternalMoveToWorkingPool(unsigned long k);

    std::vector<std::unique_ptr<Object>> idleObjects;     // all hidden
    std::vector<std::unique_ptr<Object>> workingObjects;  // lent out, in message order
    rviz::DisplayContext* context = nullptr;
    Ogre::SceneNode* sceneNode = nullptr;
    std::unique_ptr<ObjectArraySettings>& settings;
    std::unique_ptr<MsgChecker>& msgChecker;
};

// Draws one object array message through the pool: at most maxObjectCount objects,
// object i from list element i. GUI thread only.
class ObjectArrayVisual {
public:
    static constexpr unsigned long kInitialPoolSize = 50;

    ObjectArrayVisual(std::unique_ptr<ObjectArraySettings>& settings, std::unique_ptr<MsgChecker>& msgChecker);
    virtual ~ObjectArrayVisual();
    ObjectArrayVisual(const ObjectArrayVisual&) = delete;
    ObjectArrayVisual& operator=(const ObjectArrayVisual&) = delete;

    void Init(rviz::DisplayContext* context, Ogre::SceneNode* parentNode);
    // Draws the message (not null) and then settles the object statuses of this message.
    void SetMessage(const custom::ObjectArray::ConstPtr& message);
    void ResetObjectPool() const;

    const ObjectPool* GetPool() const { return pool.get(); }
    Ogre::SceneNode* GetSceneNode() const { return sceneNode; }

private:
    rviz::DisplayContext* context = nullptr;
    Ogre::SceneManager* sceneManager = nullptr;
    Ogre::SceneNode* sceneNode = nullptr;  // owned, parent of every object's node
    std::unique_ptr<ObjectPool> pool;
    std::unique_ptr<ObjectArraySettings>& settings;
    std::unique_ptr<MsgChecker>& msgChecker;
};

}  // namespace tarnview

#endif
