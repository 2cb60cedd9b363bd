#ifndef TARNVIEW_OFFSET_SETTINGS_TF_TREE_H
#define TARNVIEW_OFFSET_SETTINGS_TF_TREE_H

#include <map>
#include <set>
#include <string>

#include <QCheckBox>
#include <QStringList>
#include <QTreeWidget>

namespace rviz {
class DisplayContext;
}  // namespace rviz
namespace tf2 {
class BufferCore;
}  // namespace tf2

// The check box of one frame of the TF tree.
class TfTreeItemCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TfTreeItemCheckBox(QTreeWidgetItem* item) : item_(item) {}

    void InitTfTreeItemConnection() const;
    void DisconnectTfTreeItem() const;

signals:
    void ItemChanged(QTreeWidgetItem* item, Qt::CheckState state);

public slots:
    void EmitSignal();

private:
    QTreeWidgetItem* item_;
};

// The tf frames of rviz's tf2 buffer and of the offset filter file. Ticking a frame
// locks its ancestors (below the root) and its descendants.
class TfTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit TfTree(QWidget* parent = nullptr) : QTreeWidget(parent) {}
    ~TfTree() override;

    void SetDisplayContext(rviz::DisplayContext* context) { context_ = context; }
    // For a tree fed by a buffer of its own rather than rviz's (null: rviz's).
    void SetBuffer(const tf2::BufferCore* buffer) { buffer_ = buffer; }
    void SetTf(const QStringList& frames) { fileFrames_ = frames; }
    void SetTfTreeStyle();
    void Refresh();
    std::map<std::string, Qt::CheckState> GetTfTreeCheckStatus();
    bool IsTfModified() const;
    void SetNodeCheckBoxStyle(QCheckBox* checkBox) const;

    // Test access: the check box of a frame (null for root labels and absent frames).
    TfTreeItemCheckBox* FrameCheckBox(const std::string& frame) const;
    QTreeWidgetItem* FrameItem(const std::string& frame) const;

public slots:
    void TfStateChanged(QTreeWidgetItem* item, Qt::CheckState state);

private:
    void SetTfTreeStatus();
    void SetTfTreeNodeStatusInRos(const std::vector<std::string>& frames, const tf2::BufferCore& buffer);
    void SetTfTreeNodeStatusInJson(const std::vector<std::string>& frames);
    void BuildTfTree();
    void BuildTfTreeRootNode();
    void BuildTfTreeOtherNode();
    void AddLabelItem(const std::string& frame);
    void SetCheckBox(QTreeWidgetItem* item, const std::string& frame);
    void InitCheckState();
    void SetChildCheckStatus(QTreeWidgetItem* item, Qt::CheckState state);
    void SetParentCheckStatus(QTreeWidgetItem* item, Qt::CheckState state);
    void ClearItem();
    void RecursiveDeleteItem(QTreeWidgetItem* item);
    TfTreeItemCheckBox* BoxOf(QTreeWidgetItem* item) const;

    rviz::DisplayContext* context_ = nullptr;
    const tf2::BufferCore* buffer_ = nullptr;
    QStringList fileFrames_;
    std::map<std::string, std::string> frameParents_;
    std::map<std::string, Qt::CheckState> frameStates_;
    // File frames that tf2 does not know: shown ticked at the top level and kept in
    // the file until unticked, so that an early opening does not erase them.
    std::set<std::string> absentFileFrames_;
    std::map<std::string, QTreeWidgetItem*> frameItems_;
    // How many ticked frames lock each item.
    std::map<QTreeWidgetItem*, int> relationCounter_;
    const QString checkBoxStyle_ = ":/qss/node_qcheckbox.qss";
};

#endif
