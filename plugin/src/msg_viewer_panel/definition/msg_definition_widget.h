#ifndef TARNVIEW_MSG_VIEWER_PANEL_DEFINITION_MSG_DEFINITION_WIDGET_H
#define TARNVIEW_MSG_VIEWER_PANEL_DEFINITION_MSG_DEFINITION_WIDGET_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

class QDialog;

namespace MsgRecordStruct {
struct PanelData;
}

namespace tarnview {

class MsgDefinitionModelMgr;
class MsgRecord;
class MsgSelectWidget;
class MsgSubscriber;

// The "Show in Panel" dialog of the message viewer and what it keeps per display panel.
// While the dialog is shown its own definition subscriber subscribes every topic on the
// ROS master and the model manager takes the new ones every 500 ms; closing it in any way
// ends both. Save stores the selection in five parallel lists indexed by the display
// panel's position and tells the panel. GUI thread only.
class MsgDefinitionWidget : public QWidget {
    Q_OBJECT

public:
    // Per topic, its selected (full name, full type) pairs.
    using SelectedItemMap = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

    explicit MsgDefinitionWidget(QWidget* parent = nullptr);
    ~MsgDefinitionWidget() override;

    void Initialize(MsgRecord* record);
    void InitBottomView();
    void InitMsgSubscriber();
    void InitDisplayDialog();
    // Opens the dialog for a new display panel; nothing while it is shown.
    void ExecuteDefinitionDialog();
    void ShowDefinitionDialog(int index);
    void ShowDisplayPanelWindow();
    void SaveSelectedMsgToRecord();
    void SavePanelName();
    void AddSelectedDataByLoadedData(MsgRecord* record, MsgRecordStruct::PanelData* panelData);

    QString GetPanelName() const { return savedPanelName; }
    std::vector<SelectedItemMap>& GetSelectedItemVec() { return selectedItemVec; }
    const std::vector<std::string>& GetSelectedTypeVec() const { return selectedTypeVec; }
    std::string GetSelectedArrayName(int index) const;
    std::map<QString, QString> GetFieldSearchResult(int index) const;
    SelectedItemMap GetSelectedItemMap(int index) const;
    const std::vector<QString>& GetPanelNameVec() const { return panelNameVec; }

    QDialog* GetDisplayDialog() const { return displayDialog; }
    MsgSelectWidget* GetSelectWidget() const { return selectWidget; }
    MsgDefinitionModelMgr* GetModelMgr() const { return modelMgr; }
    MsgSubscriber* GetMsgSubscriber() const { return msgSubscriber; }
    const QTimer& GetUpdateTimer() const { return updateTimer; }

signals:
    void ChangedToDisplayWindow();
    void ShowDisplayWindow(int32_t current, const QString& panelName);
    void SignalConfigChanged();

public slots:
    void RemoveSelectItem(int32_t position);
    void EditSelectItem(int32_t position, const QString& panelName);
    void UpdateModelData();
    void TopicSavedOver();
    void CloseDefinitionDialog();

private:
    QString savedPanelName;
    QTimer updateTimer;
    int updateInterval = 500;
    MsgSubscriber* msgSubscriber = nullptr;  // owned
    MsgSelectWidget* selectWidget = nullptr;
    MsgDefinitionModelMgr* modelMgr = nullptr;
    QDialog* displayDialog = nullptr;
    QRect dialogGeometry {600, 300, 732, 605};
    int dialogMargin = 0;
    // -1 while a new display panel is edited, else the position of the one re-edited.
    int editIndex = -1;
    // Five lists of equal length; entry i belongs to the display panel at position i.
    std::vector<SelectedItemMap> selectedItemVec;
    std::vector<QString> panelNameVec;
    std::vector<std::map<QString, QString>> fieldSearchVec;
    std::vector<std::string> selectedTypeVec;
    std::vector<std::string> selectedArrayNameVec;
};

}  // namespace tarnview

#endif
