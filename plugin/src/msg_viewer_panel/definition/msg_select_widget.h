#ifndef TARNVIEW_MSG_VIEWER_PANEL_DEFINITION_MSG_SELECT_WIDGET_H
#define TARNVIEW_MSG_VIEWER_PANEL_DEFINITION_MSG_SELECT_WIDGET_H

#include <cstdint>
#include <map>
#include <vector>

#include <QModelIndex>
#include <QString>
#include <QWidget>

#include "msg_viewer_panel/definition/msg_definition_types.h"

class QAbstractItemModel;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStackedWidget;
class QStandardItem;
class QTreeView;
class QVBoxLayout;

namespace tarnview {

class MsgDefinitionFilterModel;
class MsgDefinitionHeader;
class MsgDefinitionModelMgr;
class MsgEmptyWidget;
class MsgSearchDialog;

// The page of the "Show in Panel" dialog: the panel's name, the topics of the ROS master on
// the left and the fields of the current topic on the right, each tree with a header (select
// all, caption with counts, search) and an empty page for a search without match. The page
// holds no selection: it turns clicks into the model manager's operations, which keep the
// selection within the panel limits, and keeps trees, headers and Save in step with them.
// It holds the search keywords: one for topics, one per topic for fields. GUI thread only.
class MsgSelectWidget : public QWidget {
    Q_OBJECT

public:
    explicit MsgSelectWidget(QWidget* parent = nullptr);
    ~MsgSelectWidget() override;

    bool Initialize(MsgDefinitionModelMgr* modelMgr);
    bool InitInteractLayout();
    bool InitTreeView(MsgDefinitionModelMgr* modelMgr);
    bool InitTreeViewDelegate();
    bool InitTreeViewModelMgr(MsgDefinitionModelMgr* modelMgr);
    bool InitTreeViewHeader();
    bool InitStackedWiget();
    bool InitMainLayout();
    bool InitMsgSearchDialog();

    QPushButton* GetCancelButton() const { return cancelButton; }
    QPushButton* GetSaveButton() const { return saveButton; }
    QString GetPanelName() const;
    void SetPanelName(const QString& name);
    const std::map<QString, QString>& GetFieldSearchMap() const { return fieldSearchMap; }
    void SetEditFieldSearchStatus(std::map<QString, QString>& map);
    void ResetUi();
    void ClearSearchStatus(bool all);
    QStackedWidget* GetLeftStackedWidget() const { return leftStackedWidget; }
    QStackedWidget* GetRightStackedWidget() const { return rightStackedWidget; }
    MsgDefinitionHeader* GetTopicHeader() const { return topicHeader; }
    MsgDefinitionHeader* GetFieldHeader() const { return fieldHeader; }
    QTreeView* GetTopicTree() const { return topicTree; }
    QTreeView* GetFieldTree() const { return fieldTree; }
    QSortFilterProxyModel* GetTopicFilterModel() const { return topicFilterModel; }
    MsgDefinitionFilterModel* GetFieldFilterModel() const { return fieldFilterModel; }
    QLineEdit* GetPanelEdit() const { return panelEdit; }
    MsgSearchDialog* GetSearchDialog() const { return searchDialog; }
    const QString& GetFocusTopic() const { return focusTopic; }
    const QString& GetTopicKeyword() const { return topicKeyword; }

    // Qt check state of a tree's header from the leaves it shows.
    int GetHeaderState(DefinitionModelType type) const;
    void UpdateHeaderState(DefinitionModelType type);
    void UpdateHeaderText(DefinitionModelType type);
    void UpdateAllHeader();

    void SearchTopic(const QString& keyword);
    void SearchField(const QString& keyword);
    // The state a topic's field selection gives, after applying state to it with applyState.
    DefinitionCheckState RecoverFieldForTopic(const QString& topic, bool useTemporaryModel,
                                              DefinitionCheckState state, bool applyState);
    void UpdateTopicItemState(QAbstractItemModel* model, const QModelIndex& parent, int first, int last);

public slots:
    void SlotCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void SlotTopicChanged(const QModelIndex& parent, int32_t first, int32_t last, const QString& focus);
    void ExecuteSearchDialog();
    void SlotSelectTopic(QStandardItem* item);
    void SlotSelectField(QStandardItem* item);
    void SlotTopicHeaderState(int32_t state);
    void SlotFieldHeaderState(int32_t state);
    void SearchAction();
    void DeleteMsgSearchDialog();

protected:
    // Return and Enter are dropped, so that they never reach the dialog's default button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString TopicName(const QModelIndex& index) const;
    // The topic-tree row of the topic whose fields the field tree shows; invalid when hidden.
    QModelIndex FocusTopicIndex() const;
    // The header's value mapped to what a click means: check all shown or clear all shown.
    DefinitionCheckState MapHeaderValue(int32_t value, DefinitionModelType type) const;
    void SetSearchProperty(MsgDefinitionHeader* header, bool searching);

    MsgDefinitionModelMgr* modelMgr = nullptr;  // not owned
    QSortFilterProxyModel* topicFilterModel = nullptr;  // owned
    QString focusTopic;
    MsgDefinitionFilterModel* fieldFilterModel = nullptr;  // owned
    // Views a topic's separately built field model like the field tree; reused, so that
    // the process-wide filter records do not grow with every header click.
    MsgDefinitionFilterModel* temporaryFilterModel = nullptr;  // owned
    std::vector<QModelIndex> expandedFieldIndexes;
    MsgDefinitionHeader* topicHeader = nullptr;
    MsgDefinitionHeader* fieldHeader = nullptr;
    MsgSearchDialog* searchDialog = nullptr;  // owned, no Qt parent
    bool isTopicSearch = false;
    QString topicKeyword;
    std::map<QString, QString> fieldSearchMap;
    QVBoxLayout* mainLayout = nullptr;
    QVBoxLayout* interactLayout = nullptr;
    QHBoxLayout* treeLayout = nullptr;
    QTreeView* topicTree = nullptr;
    QTreeView* fieldTree = nullptr;
    QStackedWidget* leftStackedWidget = nullptr;
    QStackedWidget* rightStackedWidget = nullptr;
    MsgEmptyWidget* topicEmptyWidget = nullptr;
    MsgEmptyWidget* fieldEmptyWidget = nullptr;
    QLabel* panelLabel = nullptr;
    QLineEdit* panelEdit = nullptr;
    QLabel* selectDescription = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* saveButton = nullptr;
    const QString selectDescriptionText =
        "Select data to show in the panel (A table can have up to 15 columns and 100 rows. A maximum of 50 "
        "key-value pairs can be selected.You'd better not add more than 5 panels)";
    const QString topicHeaderText = "Select Topics [Type]";
    const QString fieldHeaderText = "Select Fields [Type]";
    const QString panelPlaceholderText = "  Type to set panel name";
    const int buttonSpacing = 8;
    const int buttonTopMargin = 3;
    const int mainSpacing = 13;
    const int mainTopMargin = 24;
    const int mainMargin = 16;
};

}  // namespace tarnview

#endif
