/*
 * Keeps a pool of per-object drawables and uses it to draw each object array message.
 * ObjectArrayVisual::Init makes a child scene node and a pool of kInitialPoolSize objects whose
 * nodes hang below it. SetMessage then asks the pool for exactly as many objects as will be drawn
 * and renders list element i with working object i. The pool moves objects between an idle and a
 * working stack instead of destroying them. Settings and the message checker are shared with the
 * display through references to its unique pointers.
 */
#include "object_array/object_array_visual.h"

#include <algorithm>

#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <rviz/display_context.h>

#include "object_array/msg_checker.h"
#include "object_array/object.h"
#include "object_array/object_array_settings.h"

namespace tarnview {

ObjectPool::ObjectPool(rviz::DisplayContext* contextPtr, Ogre::SceneNode* node,
                       std::unique_ptr<ObjectArraySettings>& settingsRef, std::unique_ptr<MsgChecker>& checkerRef)
    : context(contextPtr), sceneNode(node), settings(settingsRef), msgChecker(checkerRef)
{
}

ObjectPool::~ObjectPool()
{
    workingObjects.clear();
    idleObjects.clear();
}

void ObjectPool::Init(unsigned long n)
{
    for (unsigned long i = 0; i < n; ++i) {
        auto object = std::make_unique<Object>(settings, msgChecker);
        // Without a visual node, each object gets a null node too.
        Ogre::SceneNode* node = sceneNode != nullptr ? sceneNode->createChildSceneNode() : nullptr;
        object->Init(context, node);
        idleObjects.push_back(std::move(object));
    }
}

const std::vector<std::unique_ptr<Object>>& ObjectPool::Get(unsigned long n)
{
    // Example: with 50 idle and 0 working, Get(70) finds a total of 50, 20 short, so Init adds 20
    // idle objects and then all 70 move to working. A later Get(30) moves the last 40 working
    // objects back to idle and hides them.
    const unsigned long total = idleObjects.size() + workingObjects.size();
    if (total < n) {
        Init(n - total);
    }
    if (n <= workingObjects.size()) {
        InternalMoveToIdlePool(workingObjects.size() - n);
    } else {
        InternalMoveToWorkingPool(n - workingObjects.size());
    }
    return workingObjects;
}

void ObjectPool::Reset()
{
    for (const auto& object : idleObjects) {
        object->Hide();
    }
    // Idle objects are hidden again as well; working ones are hidden as they move.
    InternalMoveToIdlePool(workingObjects.size());
}

void ObjectPool::InternalMoveToIdlePool(unsigned long k)
{
    // The loop stops early when the source list runs out, so a k that is too large cannot pop an
    // empty vector.
    for (unsigned long i = 0; i < k && !workingObjects.empty(); ++i) {
        workingObjects.back()->Hide();
        idleObjects.push_back(std::move(workingObjects.back()));
        workingObjects.pop_back();
    }
}

void ObjectPool::InternalMoveToWorkingPool(unsigned long k)
{
    // The loop stops when no idle object is left; Get has already made enough of them.
    for (unsigned long i = 0; i < k && !idleObjects.empty(); ++i) {
        workingObjects.push_back(std::move(idleObjects.back()));
        idleObjects.pop_back();
    }
}

ObjectArrayVisual::ObjectArrayVisual(std::unique_ptr<ObjectArraySettings>& settingsRef,
                                     std::unique_ptr<MsgChecker>& checkerRef)
    : settings(settingsRef), msgChecker(checkerRef)
{
}

ObjectArrayVisual::~ObjectArrayVisual()
{
    // The objects remove their nodes below ours first.
    pool.reset();
    if (sceneManager != nullptr && sceneNode != nullptr) {
        sceneManager->destroySceneNode(sceneNode);
    }
}

void ObjectArrayVisual::Init(rviz::DisplayContext* contextPtr, Ogre::SceneNode* parentNode)
{
    context = contextPtr;
    sceneManager = context != nullptr ? context->getSceneManager() : nullptr;
    // Calling Init again first drops the old pool, whose object nodes are children of the old
    // node, and then destroys that node.
    pool.reset();
    if (sceneManager != nullptr && sceneNode != nullptr) {
        sceneManager->destroySceneNode(sceneNode);
        sceneNode = nullptr;
    }
    if (parentNode != nullptr) {
        sceneNode = parentNode->createChildSceneNode();
    }
    pool = std::make_unique<ObjectPool>(context, sceneNode, settings, msgChecker);
    pool->Init(kInitialPoolSize);
}

void ObjectArrayVisual::SetMessage(const custom::ObjectArray::ConstPtr& message)
{
    if (!message || !pool || !settings) {
        return;
    }
    // The size is clamped before narrowing so that a huge list cannot wrap to a small count.
    // Example: with maxObjectCount 100, a list of 130 gives n = 100 and elements 100 to 129 are
    // not drawn; a list of 20 gives n = 20 and the surplus working objects go idle.
    const uint32_t listSize = static_cast<uint32_t>(std::min<size_t>(message->objectList.size(), UINT32_MAX));
    const uint32_t n = std::min(settings->maxObjectCount, listSize);
    const auto& objects = pool->Get(n);
    for (size_t i = 0; i < objects.size(); ++i) {
        objects[i]->Render(message->objectList[i], static_cast<unsigned int>(i), message->header);
    }
    // One reporting pass per message: statuses of earlier messages that this one did
    // not confirm go, also when the list is empty.
    if (msgChecker) {
        msgChecker->DeleteDisplayStatus();
    }
}

void ObjectArrayVisual::ResetObjectPool() const
{
    if (pool) {
        pool->Reset();
    }
}

}  // namespace tarnview
