// Definition tree nodes under AddressSanitizer (with its leak check at exit): deleting a
// root frees every node of its tree exactly once, whatever the tree's shape.
#include <gtest/gtest.h>

#include <string>

#include "msg_viewer_panel/definition/topic_msg.h"

using tarnview::TopicMsg;

namespace {

// A tree of the given depth with width children per node, "time" nodes among them.
void Grow(TopicMsg* node, int depth, int width)
{
    if (depth == 0) {
        return;
    }
    for (int i = 0; i < width; ++i) {
        auto* child = new TopicMsg("f" + std::to_string(i), i % 3 == 0 ? "time" : "pkg/T");
        child->SetArray(i % 2 == 0);
        node->Addfield(child);
        Grow(child, depth - 1, width);
    }
}

int Count(const TopicMsg* node)
{
    int count = 1;
    for (const TopicMsg* child : node->GetFields()) {
        count += Count(child);
    }
    return count;
}

}  // namespace

TEST(TopicMsgAsan, DeletingARootFreesEveryNodeOnce)
{
    auto* root = new TopicMsg("/t", "pkg/Root");
    Grow(root, 4, 4);
    EXPECT_GT(Count(root), 300);
    TopicMsg* deep = root->GetFields()[1]->GetFields()[1]->GetFields()[1];
    EXPECT_EQ("/t/f1/f1/f1", deep->GetFullName());
    // Null arguments take nothing over and free nothing.
    root->Addfield(nullptr);
    deep->SetParent(nullptr);
    EXPECT_EQ("/t", deep->GetTopicName());
    delete root;

    // A time leaf owns its two children.
    auto* time = new TopicMsg("stamp", "time");
    EXPECT_EQ(2u, time->GetFields().size());
    delete time;
}
