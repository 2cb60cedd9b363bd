#ifndef TARNVIEW_ROUTE_PLANNER_ROUTE_WIDGET_H
#define TARNVIEW_ROUTE_PLANNER_ROUTE_WIDGET_H

#include <cstdint>
#include <memory>

#include <QFrame>
#include <QListWidget>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <geometry_msgs/Point.h>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidgetItem;
class QMouseEvent;
class QPushButton;
class QVBoxLayout;

namespace rviz {
class VisualizationManager;
}

namespace tarnview {

// The style sheet of the route planner's widgets and panel.
extern const char* const kRouteStyleSheet;

// Checks a point text "x,y,z" (map coordinates) and parses it in double. A text fails unless it
// holds exactly three numbers separated by two commas (blanks around them allowed), each
// finite. x and y are clamped to +-30,000,000 and z to +-10,000 (`clamped` tells whether any
// was); a z closer to 0 than 1e-10 is 0.
bool ParseRoutePoint(const QString& text, geometry_msgs::Point& point, bool* clamped = nullptr);

// One via-point row of a route: "W<n>", the point edit and the delete and add buttons, which
// show while the pointer rests on an editable row.
class PointWidget : public QWidget {
    Q_OBJECT
public:
    explicit PointWidget(QWidget* parent = nullptr);

    void Init();
    void SetName(const QString& number) const;
    // Full text (kept in the edit's tool tip) shown elided.
    void SetText(const QString& text) const;
    QString GetText() const;
    void SetPointFocus() const;
    QPushButton* GetDeleteButton() const { return deleteButton; }
    QPushButton* GetAddButton() const { return addButton; }
    QLineEdit* GetLineEdit() const { return lineEdit; }
    bool GetIsEditable() const { return isEditable; }
    void SetIsEditable(bool editable);

    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    void ViaPointFocusIn();
    void ViaPointFocusOut();
    void SendEditingFinished(QString text);
    void SendLineEditKeyPress();
    void SendMouseButtonPress();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void CreateComponent();
    void SetComponentEventFilter();
    void SetComponentUI();
    void LineEditEventHandler(QEvent* event);
    void LineEditFocusEventHandler(QEvent* event);

    QHBoxLayout* layout = nullptr;
    QLabel* nameLabel = nullptr;
    QLineEdit* lineEdit = nullptr;
    QPushButton* deleteButton = nullptr;
    QPushButton* addButton = nullptr;
    int labelWidth = 60;
    QSize buttonSize{15, 15};
    bool isEditable = true;
};

// The route list of the panel: a press on its own area neither selects nor changes the row.
class ListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit ListWidget(QWidget* parent = nullptr);

Q_SIGNALS:
    void ListWidgetPressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// What the route editor keeps as the route's saved state.
struct RouteSaveData {
    QString name;
    QString startFrame;
    QVector<QString> wayPoints;
    QString endPoint;
};

// The editor of one route: a foldable frame with a header (fold arrow, name, clear, plan, edit
// and delete) and, below it, the name, the start frame, up to 15 via-point rows and the end
// point. It checks and marks the point texts, keeps the saved record and reports everything to
// the panel through its signals; it owns no ROS objects.
class RouteWidget : public QFrame {
    Q_OBJECT
public:
    RouteWidget(rviz::VisualizationManager* manager, QWidget* parent);
    ~RouteWidget() override;

    void Init();
    void SetNameLineEditText(const QString& text) const;
    void SetStartComboBoxText(const QString& text) const;
    void SetEndPointText(const QString& text) const;
    void SetWayPointText(int index, const QString& text) const;
    void SetWayPointFocus(int index) const;
    void AddWayPoint(int index) const;
    void GenerateData(int index);
    void SetEditingFinished(int index);
    bool VerifyLineEditData(const QString& text, int index, geometry_msgs::Point& point);
    void UpdateSaveData();
    const std::unique_ptr<RouteSaveData>& GetSaveData() const { return saveData; }
    void ClickEditButton();
    void ClickSaveButton();
    void ToolButtonToggle() const;
    bool GetEditable() const;
    QComboBox* GetComboBox() const { return startComboBox; }
    QStringList GetComboBoxList() const { return frameList; }
    void RefreshComboBox();

    void SetRouteWidgetName(const QString& name);
    bool VerifyPoint(const QString& text, geometry_msgs::Point& point) const;
    // Checks `text` for the end edit (index -1) or via row `index` and, when it passes,
    // emits SendLineEditingFinishedPoint; returns the check result.
    bool VerifyAndSendLineEditData(int index, const QString& text);
    void UpdateEndLineEditStyle();
    void AddPointWidget(const QListWidgetItem& item);
    void DeletePointWidget(int index);
    void DeleteAllPointWidget();
    void ViaPointOverCount(bool over);
    void SetViaPointName() const;
    void SetEditable(bool editable);
    void ReloadDisplaySaveData();
    void ShowRouteDetailInfo();

    // Full texts as the editor shows them (tool tips), for the panel and the tests.
    QString GetNameText() const;
    QString GetEndPointText() const;
    QString GetWayPointText(int index) const;
    int GetWayPointCount() const;
    PointWidget* GetPointWidget(int index) const;
    QLineEdit* GetNameLineEdit() const { return nameLineEdit; }
    QLineEdit* GetEndLineEdit() const { return endLineEdit; }
    QPushButton* GetToolButton() const { return toolButton; }
    QPushButton* GetSaveButton() const { return saveButton; }
    QPushButton* GetCancelButton() const { return cancelButton; }
    QPushButton* GetEditButton() const { return editInButton; }
    QPushButton* GetPlanButton() const { return planInButton; }
    QPushButton* GetClearButton() const { return clearInButton; }
    QPushButton* GetDeleteButton() const { return deleteInButton; }
    QPushButton* GetStartAddButton() const { return startAddButton; }
    QLabel* GetRouteNameLabel() const { return buttonLabel; }
    QListWidget* GetViaList() const { return viaList; }

    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    void ResizeHeight();
    void SendDeleteItemSignal();
    void SaveToConfig();
    void AddViaPoint(int32_t index);
    void DeleteViaPoint(int32_t index);
    void SendClearEndlineEdit();
    void LineEditFocusIn(int32_t index);
    void LineEditFocusOut(int32_t index);
    void SendToolButtonToggled(bool checked);
    void SendLineEditingFinishedPoint(int32_t index, geometry_msgs::Point point);
    void SendPublishClearRouteData();
    void SendPublishRouteData();
    void SendFixedFrameChange(QString frame);
    void SendLineEditKeyPress();
    void SendCancelButtonClick();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private Q_SLOTS:
    void ToolButtonToggled(bool checked);
    void OnSendClickEditButton();
    void OnSendClickSaveButton();
    void ClickCancelButton();
    void SetDisEditabled();
    void OnSendPlanInButtonClicked();
    void OnSendClearInButtonClicked();
    void OnSendDeleteItemSignal();
    void OnEndLineEditTextChanged(const QString& text);

private:
    void CreateComponent();
    void InitText();
    void InitObjectName();
    void SetSize();
    void InitBuild();
    void SetToolButtonUI();
    void SetMenuWidgetUI();
    void SetComponentUI();
    void InitConnect();
    void SetComponentEventFilter();
    void ToolButtonEventHandler(QEvent* event);
    void NameLineEditEventHandler(QEvent* event);
    void NameLineEditFocusEventHandler(QEvent* event);
    void EndLineEditEventHandler(QEvent* event);
    void EndLineEditFocusEventHandler(QEvent* event);
    void ApplyStyle();
    void SetFixedHeightAndNotify(int height);
    void SetActionButtonsEnabled(bool enabled);
    void SetSaveStatus(const char* status);
    int RowOf(const QListWidgetItem* item) const;

    QVBoxLayout* mainLayout = nullptr;
    QPushButton* toolButton = nullptr;
    QLabel* foldLabel = nullptr;
    QLabel* buttonLabel = nullptr;
    QPushButton* clearInButton = nullptr;
    QPushButton* planInButton = nullptr;
    QPushButton* editInButton = nullptr;
    QPushButton* deleteInButton = nullptr;
    QHBoxLayout* headerLayout = nullptr;
    QWidget* detailWidget = nullptr;
    QVBoxLayout* detailLayout = nullptr;
    QLabel* nameCaption = nullptr;
    QLineEdit* nameLineEdit = nullptr;
    QLabel* pointsCaption = nullptr;
    QPushButton* pointsButton = nullptr;
    QComboBox* startComboBox = nullptr;
    QLabel* startCaption = nullptr;
    QPushButton* startAddButton = nullptr;
    QListWidget* viaList = nullptr;
    QLabel* endCaption = nullptr;
    QLineEdit* endLineEdit = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QStringList frameList;
    rviz::VisualizationManager* visManager = nullptr;  // not owned

    int captionWidth = 60;
    int currentUnfoldedHeight = 172;
    int baseUnfoldedHeight = 172;
    int headerHeight = 26;
    int viaRowHeight = 36;
    QSize saveButtonSize{56, 20};
    QSize addButtonSize{15, 15};
    int maxViaRows = 15;
    int headerSpacing = 8;
    int detailBottomMargin = 12;
    int rowSpacing = 4;
    int headerSideMargin = 5;
    int editTrailingSpace = 54;
    int addTrailingSpace = 31;

    std::unique_ptr<RouteSaveData> saveData;
};

}  // namespace tarnview

Q_DECLARE_METATYPE(geometry_msgs::Point)

#endif
