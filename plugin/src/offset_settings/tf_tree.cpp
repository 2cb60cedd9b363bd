/*
 * Builds a tree of tf frames from two sources: the frames of a tf2 buffer and the frame names
 * given by SetTf. Refresh clears the widget, records each frame's parent and stored tick state,
 * creates the items, and then replays the stored ticks to lock the related boxes. Frames without a
 * parent become plain labels at the top level. Other frames get check boxes under their parent
 * item, while file frames unknown to tf2 get top-level check boxes. frameStates_ holds the states
 * as loaded; IsTfModified compares the boxes against it, and GetTfTreeCheckStatus overwrites it.
 */
#include "offset_settings/tf_tree.h"

#include <vector>

#include <QHeaderView>
#include <QLabel>

#include <rviz/display_context.h>
#include <rviz/frame_manager.h>
#include <tf2_ros/buffer.h>

#include "common/set_qss.h"
#include "offset_settings/offset_settings_log.h"

namespace {
// This is the parent value recorded for frames that sit at the top level.
const std::string kRoot = "root";
}  // namespace

void TfTreeItemCheckBox::InitTfTreeItemConnection() const
{
    // The box re-emits its state together with its own tree item, so TfTree knows which node
    // changed.
    connect(this, &QCheckBox::stateChanged, this, &TfTreeItemCheckBox::EmitSignal);
}

void TfTreeItemCheckBox::DisconnectTfTreeItem() const
{
    disconnect(this, &QCheckBox::stateChanged, this, &TfTreeItemCheckBox::EmitSignal);
}

void TfTreeItemCheckBox::EmitSignal()
{
    emit ItemChanged(item_, checkState());
}

TfTree::~TfTree()
{
    // ClearItem disconnects every box before its item is deleted.
    ClearItem();
}

void TfTree::SetTfTreeStyle()
{
    setHeaderHidden(true);
    expandAll();
    resizeColumnToContents(0);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    setFocusPolicy(Qt::NoFocus);
}

// Clearing comes first, and the maps are filled before the items that read them are built.
// expandAll is repeated because new items start collapsed.
void TfTree::Refresh()
{
    ClearItem();
    SetTfTreeStatus();
    BuildTfTree();
    expandAll();
}

void TfTree::SetTfTreeStatus()
{
    // A buffer set through SetBuffer takes priority, otherwise rviz's buffer is used. The
    // shared_ptr keeps rviz's buffer alive while this function uses it. With neither buffer, only
    // the file's frames appear.
    const tf2::BufferCore* buffer = buffer_;
    std::shared_ptr<tf2_ros::Buffer> rvizBuffer;
    if (buffer == nullptr && context_ != nullptr && context_->getFrameManager() != nullptr) {
        rvizBuffer = context_->getFrameManager()->getTF2BufferPtr();
        buffer = rvizBuffer.get();
    }
    std::vector<std::string> frames;
    if (buffer != nullptr) {
        buffer->_getFrameStrings(frames);
    }
    // States from the previous refresh are dropped, so the maps reflect only this load.
    frameParents_.clear();
    frameStates_.clear();
    absentFileFrames_.clear();
    if (buffer != nullptr) {
        SetTfTreeNodeStatusInRos(frames, *buffer);
    }
    std::vector<std::string> fileFrames;
    for (const QString& frame : fileFrames_) {
        fileFrames.push_back(frame.toStdString());
    }
    SetTfTreeNodeStatusInJson(fileFrames);
}

void TfTree::SetTfTreeNodeStatusInRos(const std::vector<std::string>& frames, const tf2::BufferCore& buffer)
{
    for (const std::string& frame : frames) {
        std::string parent;
        // Time 0 asks tf2 for the latest parent. A failed lookup or an empty parent makes the
        // frame a root.
        if (!buffer._getParent(frame, ros::Time(0), parent) || parent.empty()) {
            parent = kRoot;
        }
        frameParents_[frame] = parent;
        frameStates_[frame] = Qt::Unchecked;
    }
}

// Example: a file frame "lidar" whose tf parent is "base_link" becomes Checked. A file frame that
// is a tf root stays Unchecked, because roots are labels. A file frame unknown to tf2 becomes a
// checked root and is added to absentFileFrames_.
void TfTree::SetTfTreeNodeStatusInJson(const std::vector<std::string>& frames)
{
    for (const std::string& frame : frames) {
        auto parent = frameParents_.find(frame);
        if (parent == frameParents_.end()) {
            frameParents_[frame] = kRoot;
            frameStates_[frame] = Qt::Checked;
            absentFileFrames_.insert(frame);
        } else if (parent->second != kRoot) {
            frameStates_[frame] = Qt::Checked;
        }
    }
}

// Roots are built first so that other frames can find their parent items. The locks are replayed
// last, once the whole tree exists.
void TfTree::BuildTfTree()
{
    frameItems_.clear();
    BuildTfTreeRootNode();
    BuildTfTreeOtherNode();
    InitCheckState();
}

// A label has no check box, so BoxOf returns null for it: it is neither compared nor saved. Its
// width is the text width plus 25 pixels.
void TfTree::AddLabelItem(const std::string& frame)
{
    auto* item = new QTreeWidgetItem(this);
    auto* label = new QLabel(QString::fromStdString(frame), this);
    setItemWidget(item, 0, label);
    item->setSizeHint(0, QSize(label->fontMetrics().horizontalAdvance(label->text()) + 25, 27));
    frameItems_[frame] = item;
}

void TfTree::BuildTfTreeRootNode()
{
    // std::map iterates in name order, so the top-level items are sorted alphabetically.
    for (const auto& entry : frameParents_) {
        if (entry.second != kRoot) {
            continue;
        }
        if (absentFileFrames_.count(entry.first) != 0) {
            auto* item = new QTreeWidgetItem(this);
            SetCheckBox(item, entry.first);
            frameItems_[entry.first] = item;
        } else {
            AddLabelItem(entry.first);
        }
    }
}

// Each pass places the frames whose parent already has an item, and passes stop when all frames
// are placed or a pass places none. Example: with map, then odom under map, then base under odom,
// the first pass skips "base" (its parent has no item yet) and places "odom", and the second pass
// places "base".
void TfTree::BuildTfTreeOtherNode()
{
    bool placed = true;
    while (frameParents_.size() > frameItems_.size() && placed) {
        placed = false;
        for (const auto& entry : frameParents_) {
            if (frameItems_.count(entry.first) != 0) {
                continue;
            }
            auto parent = frameItems_.find(entry.second);
            if (parent == frameItems_.end()) {
                continue;
            }
            auto* item = new QTreeWidgetItem(parent->second);
            SetCheckBox(item, entry.first);
            frameItems_[entry.first] = item;
            placed = true;
        }
    }
    // Frames whose parents never reach a root (a cycle, or a parent tf2 did not list)
    // are shown as top-level labels rather than waited for.
    for (const auto& entry : frameParents_) {
        if (frameItems_.count(entry.first) == 0) {
            // A label cannot be ticked, so its stored state is reset to match.
            frameStates_[entry.first] = Qt::Unchecked;
            AddLabelItem(entry.first);
        }
    }
}

void TfTree::SetCheckBox(QTreeWidgetItem* item, const std::string& frame)
{
    // stateChanged is connected before the state is set, but ItemChanged is only connected to
    // TfStateChanged at the end. The initial tick therefore locks nothing; InitCheckState does
    // that once the whole tree exists.
    auto* box = new TfTreeItemCheckBox(item);
    SetNodeCheckBoxStyle(box);
    box->InitTfTreeItemConnection();
    box->setText(QString::fromStdString(frame));
    auto state = frameStates_.find(frame);
    box->setCheckState(state == frameStates_.end() ? Qt::Unchecked : state->second);
    setItemWidget(item, 0, box);
    // The width is the text width plus 45 pixels, which leaves room for the box indicator.
    item->setSizeHint(0, QSize(box->fontMetrics().horizontalAdvance(box->text()) + 45, 27));
    connect(box, &TfTreeItemCheckBox::ItemChanged, this, &TfTree::TfStateChanged);
}

void TfTree::InitCheckState()
{
    // The lock counts are rebuilt from zero, replaying each checked frame that has a box, in name
    // order.
    relationCounter_.clear();
    for (const auto& entry : frameStates_) {
        auto item = frameItems_.find(entry.first);
        if (entry.second == Qt::Checked && item != frameItems_.end() && BoxOf(item->second) != nullptr) {
            TfStateChanged(item->second, Qt::Checked);
        }
    }
}

TfTreeItemCheckBox* TfTree::BoxOf(QTreeWidgetItem* item) const
{
    return item == nullptr ? nullptr : qobject_cast<TfTreeItemCheckBox*>(itemWidget(item, 0));
}

void TfTree::TfStateChanged(QTreeWidgetItem* item, Qt::CheckState state)
{
    if (item == nullptr) {
        return;
    }
    // Ticking a frame locks all of its descendants and its ancestors below the top level;
    // unticking reverses this.
    SetChildCheckStatus(item, state);
    SetParentCheckStatus(item->parent(), state);
}

void TfTree::SetChildCheckStatus(QTreeWidgetItem* item, Qt::CheckState state)
{
    // The recursion handles the deepest items first, and each descendant's count is raised or
    // lowered by one. On unticking, the box is re-enabled whatever its count is.
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        SetChildCheckStatus(child, state);
        TfTreeItemCheckBox* box = BoxOf(child);
        int& counter = relationCounter_[child];
        if (state == Qt::Checked) {
            ++counter;
            if (box != nullptr) {
                box->setEnabled(false);
            }
        } else {
            --counter;
            if (box != nullptr) {
                box->setEnabled(true);
            }
        }
    }
}

void TfTree::SetParentCheckStatus(QTreeWidgetItem* item, Qt::CheckState state)
{
    // Top-level items are roots (labels) or absent file frames: nothing above locks them.
    while (item != nullptr && item->parent() != nullptr) {
        TfTreeItemCheckBox* box = BoxOf(item);
        int& counter = relationCounter_[item];
        if (state == Qt::Checked) {
            ++counter;
            if (box != nullptr) {
                box->setEnabled(false);
            }
        } else {
            --counter;
            if (box != nullptr && counter == 0) {
                box->setEnabled(true);
            }
        }
        item = item->parent();
    }
}

// The stored states are overwritten from every box, and a copy is returned. Labels keep their
// stored state. After this call, IsTfModified reports false until a box changes again.
std::map<std::string, Qt::CheckState> TfTree::GetTfTreeCheckStatus()
{
    for (const auto& entry : frameItems_) {
        TfTreeItemCheckBox* box = BoxOf(entry.second);
        if (box != nullptr) {
            frameStates_[box->text().toStdString()] = box->checkState();
        }
    }
    return frameStates_;
}

bool TfTree::IsTfModified() const
{
    for (const auto& entry : frameItems_) {
        TfTreeItemCheckBox* box = BoxOf(entry.second);
        if (box == nullptr) {
            continue;
        }
        auto stored = frameStates_.find(box->text().toStdString());
        const Qt::CheckState old = stored == frameStates_.end() ? Qt::Unchecked : stored->second;
        // Only ticked against not ticked is compared, so any state other than Checked counts as
        // unticked.
        if ((box->checkState() == Qt::Checked) != (old == Qt::Checked)) {
            return true;
        }
    }
    return false;
}

void TfTree::SetNodeCheckBoxStyle(QCheckBox* checkBox) const
{
    // A temporary SetQss logs under the offset settings module.
    SetQss(tarnview::LogOffsetSettings).SetStyle(checkBox, checkBoxStyle_);
    checkBox->setFocusPolicy(Qt::NoFocus);
}

TfTreeItemCheckBox* TfTree::FrameCheckBox(const std::string& frame) const
{
    return BoxOf(FrameItem(frame));
}

QTreeWidgetItem* TfTree::FrameItem(const std::string& frame) const
{
    auto item = frameItems_.find(frame);
    return item == frameItems_.end() ? nullptr : item->second;
}

void TfTree::RecursiveDeleteItem(QTreeWidgetItem* item)
{
    // The loop always takes child 0, because takeChild shifts the remaining children down. Each
    // subtree is emptied first and each box disconnected, so the deletes send nothing to
    // TfStateChanged.
    while (item->childCount() > 0) {
        QTreeWidgetItem* child = item->child(0);
        RecursiveDeleteItem(child);
        TfTreeItemCheckBox* box = BoxOf(child);
        if (box != nullptr) {
            disconnect(box, &TfTreeItemCheckBox::ItemChanged, this, &TfTree::TfStateChanged);
            box->DisconnectTfTreeItem();
            removeItemWidget(child, 0);
        }
        delete item->takeChild(0);
    }
}

void TfTree::ClearItem()
{
    while (topLevelItemCount() > 0) {
        QTreeWidgetItem* item = topLevelItem(0);
        RecursiveDeleteItem(item);
        TfTreeItemCheckBox* box = BoxOf(item);
        if (box != nullptr) {
            disconnect(box, &TfTreeItemCheckBox::ItemChanged, this, &TfTree::TfStateChanged);
            box->DisconnectTfTreeItem();
        }
        // This also removes label widgets, which have no box.
        removeItemWidget(item, 0);
        delete takeTopLevelItem(0);
    }
    // The stored item pointers now refer to deleted items, so both maps are cleared.
    frameItems_.clear();
    relationCounter_.clear();
}
