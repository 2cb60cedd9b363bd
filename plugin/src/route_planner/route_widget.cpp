/*
 * Builds the editor for one route in the route planner panel, with helpers that parse "x,y,z"
 * texts and keep elided line edits. Every line edit stores its full text in its tool tip and shows
 * an elided copy, switching to the full text while focused. PointWidget is one via-point row, and
 * ListWidget is the route list that only reports presses. RouteWidget is a foldable frame: a
 * header button with the name and four action buttons, over a detail area with name, start frame,
 * via list and end point. It sizes itself with setFixedHeight and emits ResizeHeight so the owner
 * can resize the list item. Edit mode is read from the state of editInButton, and saveData keeps
 * the last saved texts for Cancel and for the configuration.
 */
#include "route_planner/route_widget.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidgetItem>
#include <QLocale>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <rviz/frame_manager.h>
#include <rviz/visualization_manager.h>
#include <tf2_ros/buffer.h>

#include "common/logger.h"
#include "common/utils.h"
#include "msg_viewer_panel/common_helper.h"
#include "route_planner/route_planner_log.h"

namespace tarnview {

// Used both by the panel constructor and by ApplyStyle, which re-applies it whenever a verify
// property changes.
const char* const kRouteStyleSheet = ":/Routeqrc/assets/qss/Route.qss";

namespace {

const char* const kFoldImage = ":/assets/image/fold.png";
const char* const kUnfoldImage = ":/assets/image/unfold.png";
const char* const kPointPlaceholder = "Please input or select on the map";
// The character that QFontMetrics::elidedText inserts, used to tell an elided display from text
// the user typed.
const QChar kEllipsis(0x2026);
// Limits in metres, as the points button's tool tip states: ±30,000 km for x and y, ±10,000 m for
// z.
constexpr double kMaxXY = 30000000.0;
constexpr double kMaxZ = 10000.0;
// A z with magnitude below this becomes exactly 0.
constexpr double kTinyZ = 1e-10;

// Every edit keeps its full text in its tool tip and shows it elided.
QString FullText(const QLineEdit* edit)
{
    // text() may be the elided copy, so callers must read the full text through this.
    return edit->toolTip();
}

void ShowElided(QLineEdit* edit)
{
    // Leaves 10 px of padding and treats edits narrower than 72 px as 72: a 50 px edit gets 62 px,
    // a 200 px edit gets 190 px.
    const int room = std::max(edit->width(), 72) - 10;
    edit->setText(QFontMetrics(edit->font()).elidedText(edit->toolTip(), Qt::ElideRight, room));
}

void SetFullText(QLineEdit* edit, const QString& text)
{
    edit->setToolTip(text);
    ShowElided(edit);
}

void ShowFullText(QLineEdit* edit)
{
    // Used on focus-in or on a press, so the user edits the whole text rather than the elided
    // copy.
    edit->setText(edit->toolTip());
}

// At focus out or resize: an elided shown text keeps the full text; anything else the user
// left in the edit becomes the new full text.
void ApplyShownTextRule(QLineEdit* edit)
{
    // An unchanged elided display such as "123.45…" keeps the stored full text; anything the user
    // left in the edit becomes the new full text.
    const QString shown = edit->text();
    if (!shown.endsWith(kEllipsis)) {
        edit->setToolTip(shown);
    }
    ShowElided(edit);
}

void SetVerify(QWidget* widget, bool ok)
{
    // The style sheet reads this property; it takes effect only after ApplyStyle re-applies the
    // sheet.
    widget->setProperty("VerifyProperty", ok ? "true" : "false");
}

bool IsCloseKey(QEvent* event)
{
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Enter is the keypad key and Return the main one; Escape closes editing the same way.
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

}  // namespace

bool ParseRoutePoint(const QString& text, geometry_msgs::Point& point, bool* clamped)
{
    // Exactly two commas, so "1,2" and "1,2,3,4" are both refused.
    if (text.count(QLatin1Char(',')) != 2) {
        return false;
    }
    // Empty parts are kept so that "1,,3" fails on its empty middle part instead of collapsing to
    // two values.
    const QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() != 3) {
        return false;
    }
    // The C locale always reads '.' as the decimal point, whatever the user's locale; spaces
    // around each part are trimmed.
    const QLocale c = QLocale::c();
    double values[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = c.toDouble(parts[i].trimmed(), &ok);
        // A number beyond the float range fails: the scene works in float.
        if (!ok || !(std::fabs(values[i]) <= static_cast<double>(std::numeric_limits<float>::max()))) {
            return false;
        }
    }
    // Out-of-range values are clamped, not refused: routes saved with such texts must load
    // and plan. The text itself is left as it was written.
    const double limits[3] = {kMaxXY, kMaxXY, kMaxZ};
    bool outside = false;
    for (int i = 0; i < 3; ++i) {
        // Each value is clamped into its limit: "40000000,0,20000" becomes (30000000, 0, 10000)
        // and sets *clamped.
        const double narrowed = std::min(std::max(values[i], -limits[i]), limits[i]);
        outside = outside || narrowed != values[i];
        values[i] = narrowed;
    }
    if (clamped != nullptr) {
        *clamped = outside;
    }
    point.x = values[0];
    point.y = values[1];
    // E.g. a z of 1e-12 is stored as 0.0.
    point.z = (values[2] > -kTinyZ && values[2] < kTinyZ) ? 0.0 : values[2];
    return true;
}

// ---- PointWidget -------------------------------------------------------------

PointWidget::PointWidget(QWidget* parent) : QWidget(parent) {}

// Children must exist before filters and layout touch them; the editingFinished link is made last.
void PointWidget::Init()
{
    std::set_new_handler(Tarn::HandleMemoryException);
    CreateComponent();
    SetComponentEventFilter();
    SetComponentUI();
    connect(lineEdit, &QLineEdit::editingFinished, this, [this] {
        ApplyShownTextRule(lineEdit);
        // The shown text is settled first, so what is sent is the full text even if only the
        // elided copy was on screen.
        Q_EMIT SendEditingFinished(FullText(lineEdit));
    });
}

void PointWidget::CreateComponent()
{
    layout = new QHBoxLayout(this);
    nameLabel = new QLabel("W", this);
    lineEdit = new QLineEdit(this);
    deleteButton = new QPushButton(this);
    addButton = new QPushButton(this);
}

void PointWidget::SetComponentEventFilter()
{
    // Presses on the row itself are reported; the line edit's events go to LineEditEventHandler.
    installEventFilter(this);
    lineEdit->installEventFilter(this);
}

void PointWidget::SetComponentUI()
{
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    nameLabel->setFixedWidth(labelWidth);
    lineEdit->setPlaceholderText(kPointPlaceholder);
    deleteButton->setObjectName("PointWidget_deleteButton");
    addButton->setObjectName("PointWidget_addButton");
    for (QPushButton* button : {deleteButton, addButton}) {
        button->setFixedSize(buttonSize);
        QSizePolicy policy = button->sizePolicy();
        // Hidden buttons keep their space, so showing them on hover does not move the line edit.
        policy.setRetainSizeWhenHidden(true);
        button->setSizePolicy(policy);
        button->hide();
    }
    layout->addWidget(nameLabel);
    layout->addSpacing(4);
    layout->addWidget(lineEdit);
    layout->addSpacing(8);
    layout->addWidget(deleteButton);
    layout->addSpacing(8);
    layout->addWidget(addButton);
    layout->addSpacing(8);
}

void PointWidget::SetName(const QString& number) const
{
    nameLabel->setText(QString("W%1").arg(number));
}

void PointWidget::SetText(const QString& text) const
{
    SetFullText(lineEdit, text);
}

QString PointWidget::GetText() const
{
    return FullText(lineEdit);
}

void PointWidget::SetPointFocus() const
{
    lineEdit->setFocus(Qt::OtherFocusReason);
}

void PointWidget::SetIsEditable(bool editable)
{
    isEditable = editable;
}

bool PointWidget::eventFilter(QObject* watched, QEvent* event)
{
    try {
        if (watched == lineEdit) {
            LineEditEventHandler(event);
        } else if (watched == this && event->type() == QEvent::MouseButtonPress) {
            Q_EMIT SendMouseButtonPress();
        }
    } catch (...) {
        // No exception may leave a Qt event handler.
    }
    // The filter only observes: the event continues to its target either way.
    return QWidget::eventFilter(watched, event);
}

void PointWidget::LineEditEventHandler(QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        LineEditFocusEventHandler(event);
    } else if (IsCloseKey(event)) {
        Q_EMIT SendLineEditKeyPress();
    } else if (event->type() == QEvent::MouseButtonPress) {
        // A press on an enabled edit that is not yet focused shows the full text before focus
        // arrives.
        if (lineEdit->isEnabled() && !lineEdit->hasFocus()) {
            ShowFullText(lineEdit);
        }
        Q_EMIT SendMouseButtonPress();
    } else if (event->type() == QEvent::Resize) {
        // The edit is re-elided to its new width unless the user is typing in it.
        if (!(lineEdit->isEnabled() && lineEdit->hasFocus())) {
            ApplyShownTextRule(lineEdit);
        }
    }
}

void PointWidget::LineEditFocusEventHandler(QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        ShowFullText(lineEdit);
        Q_EMIT ViaPointFocusIn();
    } else {
        ApplyShownTextRule(lineEdit);
        Q_EMIT ViaPointFocusOut();
    }
}

void PointWidget::enterEvent(QEvent* event)
{
    // The row buttons appear on hover only in edit mode; leaveEvent hides them in every mode.
    if (isEditable) {
        deleteButton->show();
        addButton->show();
    }
    QWidget::enterEvent(event);
}

void PointWidget::leaveEvent(QEvent* event)
{
    deleteButton->hide();
    addButton->hide();
    QWidget::leaveEvent(event);
}

// ---- ListWidget --------------------------------------------------------------

ListWidget::ListWidget(QWidget* parent) : QListWidget(parent) {}

void ListWidget::mousePressEvent(QMouseEvent* /*event*/)
{
    // QListWidget's own press handling is skipped, so a press neither selects nor focuses a row.
    Q_EMIT ListWidgetPressed();
}

// ---- RouteWidget: building ---------------------------------------------------

RouteWidget::RouteWidget(rviz::VisualizationManager* manager, QWidget* parent)
    : QFrame(parent), visManager(manager)
{
    // Registration lets these types travel through queued signal connections.
    qRegisterMetaType<geometry_msgs::Point>("geometry_msgs::Point");
    qRegisterMetaType<int32_t>("int32_t");
}

RouteWidget::~RouteWidget() = default;

// Steps run in order: creation, texts and names, sizes, layout, UI state ending in
// SetEditable(false), then connections and filters.
void RouteWidget::Init()
{
    std::set_new_handler(Tarn::HandleMemoryException);
    CreateComponent();
    InitText();
    InitObjectName();
    SetSize();
    InitBuild();
    SetComponentUI();
    InitConnect();
    SetComponentEventFilter();
}

void RouteWidget::CreateComponent()
{
    mainLayout = new QVBoxLayout(this);
    toolButton = new QPushButton(this);
    // The header's labels and buttons are children of toolButton, laid out by headerLayout, so the
    // whole header is one checkable button.
    foldLabel = new QLabel(toolButton);
    buttonLabel = new QLabel(toolButton);
    clearInButton = new QPushButton(toolButton);
    planInButton = new QPushButton(toolButton);
    editInButton = new QPushButton(toolButton);
    deleteInButton = new QPushButton(toolButton);
    headerLayout = new QHBoxLayout(toolButton);
    detailWidget = new QWidget(this);
    detailLayout = new QVBoxLayout(detailWidget);
    nameCaption = new QLabel(detailWidget);
    nameLineEdit = new QLineEdit(detailWidget);
    // Route names are limited to 20 characters.
    nameLineEdit->setMaxLength(20);
    pointsCaption = new QLabel(detailWidget);
    pointsButton = new QPushButton(detailWidget);
    startComboBox = new QComboBox(detailWidget);
    startCaption = new QLabel(detailWidget);
    startAddButton = new QPushButton(detailWidget);
    viaList = new QListWidget(detailWidget);
    endCaption = new QLabel(detailWidget);
    endLineEdit = new QLineEdit(detailWidget);
    saveButton = new QPushButton(detailWidget);
    cancelButton = new QPushButton(detailWidget);
}

void RouteWidget::InitText()
{
    // Header label and name edit both start with "Route", the same default ReloadDisplaySaveData
    // returns to when no record exists.
    SetRouteWidgetName("Route");
    SetFullText(nameLineEdit, "Route");
    nameCaption->setText("Name");
    pointsCaption->setText("Points");
    startCaption->setText("Start");
    endCaption->setText("End");
    saveButton->setText("Save");
    cancelButton->setText("Cancel");
    clearInButton->setToolTip("Remove Navigation Point");
    planInButton->setToolTip("Deliver Command to Create Navigation Route");
    editInButton->setToolTip("Edit Navigation Route");
    deleteInButton->setToolTip("Delete Navigation Route");
}

void RouteWidget::InitObjectName()
{
    setObjectName("RouteWidget");
    toolButton->setObjectName("RouteWidget_toolButton");
    buttonLabel->setObjectName("RouteWidget_buttonLabel");
    clearInButton->setObjectName("RouteWidget_clearInButton");
    planInButton->setObjectName("RouteWidget_planInButton");
    editInButton->setObjectName("RouteWidget_editInButton");
    deleteInButton->setObjectName("RouteWidget_deleteInButton");
    pointsButton->setObjectName("RouteWidget_pointsButton");
    startComboBox->setObjectName("RouteWidget_startComboBox");
    startAddButton->setObjectName("RouteWidget_startAddButton");
    saveButton->setObjectName("RouteWidget_saveButton");
    cancelButton->setObjectName("RouteWidget_cancelButton");
}

void RouteWidget::SetSize()
{
    // All four captions share one width, so the edits in the detail rows line up.
    for (QLabel* caption : {nameCaption, pointsCaption, startCaption, endCaption}) {
        caption->setFixedWidth(captionWidth);
    }
    toolButton->setFixedHeight(headerHeight);
    saveButton->setFixedSize(saveButtonSize);
    cancelButton->setFixedSize(saveButtonSize);
    startAddButton->setFixedSize(addButtonSize);
    pointsButton->setFixedSize(15, 15);
    for (QPushButton* button : {clearInButton, planInButton, editInButton, deleteInButton}) {
        button->setFixedSize(16, 16);
    }
}

void RouteWidget::InitBuild()
{
    SetToolButtonUI();
    SetMenuWidgetUI();
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->addWidget(toolButton);
    mainLayout->addWidget(detailWidget);
    mainLayout->addStretch();
}

void RouteWidget::SetToolButtonUI()
{
    headerLayout->setSpacing(headerSpacing);
    headerLayout->setContentsMargins(headerSideMargin, 0, headerSideMargin, 0);
    headerLayout->addWidget(foldLabel);
    headerLayout->addWidget(buttonLabel);
    headerLayout->addStretch();
    headerLayout->addWidget(clearInButton);
    headerLayout->addWidget(planInButton);
    headerLayout->addWidget(editInButton);
    headerLayout->addWidget(deleteInButton);
}

void RouteWidget::SetMenuWidgetUI()
{
    detailLayout->setContentsMargins(headerSpacing, headerSpacing, 0, detailBottomMargin);
    detailLayout->setSpacing(rowSpacing);
    // Each call appends a fresh horizontal row to the detail layout.
    auto row = [this] {
        auto* layout = new QHBoxLayout();
        layout->setSpacing(rowSpacing);
        layout->setContentsMargins(0, 0, 0, 0);
        detailLayout->addLayout(layout);
        return layout;
    };
    QHBoxLayout* nameRow = row();
    nameRow->addWidget(nameCaption);
    nameRow->addWidget(nameLineEdit);
    nameRow->addSpacing(editTrailingSpace);
    QHBoxLayout* pointsRow = row();
    pointsRow->addWidget(pointsCaption);
    pointsRow->addWidget(pointsButton);
    pointsRow->addStretch();
    QHBoxLayout* startRow = row();
    startRow->addWidget(startCaption);
    startRow->addWidget(startComboBox, 1);
    startRow->addSpacing(4);
    startRow->addWidget(startAddButton);
    startRow->addSpacing(addTrailingSpace);
    // The via list sits directly in the detail layout between the start row and the end row, with
    // no caption.
    detailLayout->addWidget(viaList);
    QHBoxLayout* endRow = row();
    endRow->addWidget(endCaption);
    endRow->addWidget(endLineEdit);
    endRow->addSpacing(editTrailingSpace);
    QHBoxLayout* buttonRow = row();
    buttonRow->addStretch();
    buttonRow->addWidget(saveButton);
    buttonRow->addWidget(cancelButton);
    buttonRow->addStretch();
}

void RouteWidget::SetComponentUI()
{
    // A styled delegate lets the style sheet also style the drop-down entries.
    startComboBox->setItemDelegate(new QStyledItemDelegate(startComboBox));
    QString fixedFrame;
    if (visManager != nullptr && visManager->getFrameManager() != nullptr) {
        fixedFrame = QString::fromStdString(visManager->getFrameManager()->getFixedFrame());
    }
    // Entry 0 holds the fixed frame at creation; SetStartComboBoxText and ComboBoxChangeSlot
    // overwrite it later.
    startComboBox->addItem(fixedFrame);
    // The first entry only carries the current text; the drop-down lists the frames.
    if (auto* view = qobject_cast<QListView*>(startComboBox->view())) {
        view->setRowHidden(0, true);
    }
    foldLabel->setPixmap(QPixmap(kFoldImage));
    toolButton->setCheckable(true);
    pointsButton->setToolTip(
        "Select the text box to edit the coordinate point. \n"
        "You can enter the coordinate value directly or select a coordinate point on the map.\n"
        "The X and Y coordinate value ranges from -30,000km to +30,000km and the Z coordinate value ranges "
        "from -10,000m to +10,000m.");
    // The via list stays hidden at zero height until a row is added; its height is then
    // viaRowHeight times the row count.
    viaList->hide();
    viaList->setFrameShape(QFrame::NoFrame);
    viaList->setFocusPolicy(Qt::NoFocus);
    viaList->setSelectionMode(QAbstractItemView::NoSelection);
    viaList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viaList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viaList->setFixedHeight(0);
    endLineEdit->setPlaceholderText(kPointPlaceholder);
    for (QPushButton* button : {clearInButton, planInButton, editInButton, deleteInButton}) {
        button->show();
    }
    detailWidget->hide();
    // The editor starts folded, only as tall as the header.
    setFixedHeight(headerHeight);
    SetEditable(false);
}

void RouteWidget::InitConnect()
{
    connect(startAddButton, &QPushButton::clicked, this, [this] {
        // At maxViaRows no row is added.
        if (viaList->count() >= maxViaRows) {
            return;
        }
        // The base is told first, so its point 0 exists before the row that reports into it.
        Q_EMIT AddViaPoint(0);
        GenerateData(0);
        viaList->show();
        SetWayPointFocus(0);
    });
    connect(toolButton, &QPushButton::toggled, this, &RouteWidget::ToolButtonToggled);
    connect(clearInButton, &QPushButton::clicked, this, &RouteWidget::OnSendClearInButtonClicked);
    connect(planInButton, &QPushButton::clicked, this, &RouteWidget::OnSendPlanInButtonClicked);
    connect(editInButton, &QPushButton::clicked, this, &RouteWidget::OnSendClickEditButton);
    connect(deleteInButton, &QPushButton::clicked, this, &RouteWidget::OnSendDeleteItemSignal);
    connect(saveButton, &QPushButton::clicked, this, &RouteWidget::OnSendClickSaveButton);
    connect(cancelButton, &QPushButton::clicked, this, &RouteWidget::ClickCancelButton);
    // A valid save leaves edit mode and shows the saved name in the header.
    connect(this, &RouteWidget::SaveToConfig, this, &RouteWidget::SetDisEditabled);
    connect(endLineEdit, &QLineEdit::textChanged, this, &RouteWidget::OnEndLineEditTextChanged);
    connect(endLineEdit, &QLineEdit::editingFinished, this, [this] {
        // Return keeps the focus: what the user left in the edit is taken over here too.
        ApplyShownTextRule(endLineEdit);
        VerifyAndSendLineEditData(-1, FullText(endLineEdit));
    });
    connect(nameLineEdit, &QLineEdit::editingFinished, this, [this] {
        ApplyShownTextRule(nameLineEdit);
        // An empty name is marked invalid; OnSendClickSaveButton refuses it as well.
        SetVerify(nameLineEdit, !FullText(nameLineEdit).isEmpty());
        ApplyStyle();
    });
    connect(startComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { Q_EMIT SendFixedFrameChange(startComboBox->itemText(index)); });
}

void RouteWidget::SetComponentEventFilter()
{
    // Only the three edits and the header get full handling; for the others, eventFilter reacts to
    // mouse presses only.
    for (QObject* object : std::initializer_list<QObject*>{clearInButton, endLineEdit, toolButton, startComboBox,
                                                           pointsButton, nameLineEdit, startAddButton}) {
        object->installEventFilter(this);
    }
}

void RouteWidget::ApplyStyle()
{
    CommonHelper::SetStyleSheet(kRouteStyleSheet, this);
}

void RouteWidget::SetFixedHeightAndNotify(int height)
{
    setFixedHeight(height);
    // The panel answers ResizeHeight by giving the route's list item this new height.
    Q_EMIT ResizeHeight();
}

void RouteWidget::SetActionButtonsEnabled(bool enabled)
{
    for (QPushButton* button : {clearInButton, planInButton, editInButton, deleteInButton}) {
        button->setEnabled(enabled);
    }
}

void RouteWidget::SetSaveStatus(const char* status)
{
    saveButton->setProperty("status", status);
    // Unpolish and polish make the style re-read the changed dynamic property.
    saveButton->style()->unpolish(saveButton);
    saveButton->style()->polish(saveButton);
}

int RouteWidget::RowOf(const QListWidgetItem* item) const
{
    // Gives the item's current row, or -1 once the item has left the list.
    return viaList->row(item);
}

// ---- texts -------------------------------------------------------------------

void RouteWidget::SetRouteWidgetName(const QString& name)
{
    buttonLabel->setToolTip(name);
    // The full name stays in the tool tip for re-eliding on resize. The room is max(width, 200) -
    // 130: 270 px at width 400, 70 px for anything up to 200.
    const int room = std::max(width(), 200) - 130;
    buttonLabel->setText(QFontMetrics(buttonLabel->font()).elidedText(name, Qt::ElideRight, room));
}

void RouteWidget::SetNameLineEditText(const QString& text) const
{
    SetFullText(nameLineEdit, text);
}

void RouteWidget::SetStartComboBoxText(const QString& text) const
{
    // Entry 0 is rewritten and selected; currentIndexChanged, and with it SendFixedFrameChange,
    // fires only when the index actually changes.
    startComboBox->setItemText(0, text);
    startComboBox->setCurrentIndex(0);
}

void RouteWidget::SetEndPointText(const QString& text) const
{
    SetFullText(endLineEdit, text);
}

void RouteWidget::SetWayPointText(int index, const QString& text) const
{
    if (PointWidget* row = GetPointWidget(index)) {
        row->SetText(text);
    }
}

void RouteWidget::SetWayPointFocus(int index) const
{
    if (PointWidget* row = GetPointWidget(index)) {
        row->SetPointFocus();
    }
}

QString RouteWidget::GetNameText() const
{
    return FullText(nameLineEdit);
}

QString RouteWidget::GetEndPointText() const
{
    return FullText(endLineEdit);
}

QString RouteWidget::GetWayPointText(int index) const
{
    PointWidget* row = GetPointWidget(index);
    return row != nullptr ? row->GetText() : QString();
}

int RouteWidget::GetWayPointCount() const
{
    return viaList->count();
}

PointWidget* RouteWidget::GetPointWidget(int index) const
{
    // Returns null for indexes outside the via list, so callers may pass -1 or stale values.
    if (index < 0 || index >= viaList->count()) {
        return nullptr;
    }
    return qobject_cast<PointWidget*>(viaList->itemWidget(viaList->item(index)));
}

// ---- checks ------------------------------------------------------------------

bool RouteWidget::VerifyPoint(const QString& text, geometry_msgs::Point& point) const
{
    // Same rules as ParseRoutePoint: out-of-range values are accepted and clamped.
    return ParseRoutePoint(text, point);
}

void RouteWidget::UpdateEndLineEditStyle()
{
    geometry_msgs::Point scratch;
    SetVerify(endLineEdit, VerifyPoint(FullText(endLineEdit), scratch));
    ApplyStyle();
}

bool RouteWidget::VerifyLineEditData(const QString& text, int index, geometry_msgs::Point& point)
{
    // The end edit is first marked from its own stored text. For index -1 it is then marked again
    // from the passed text, so end edit "bad" checked with "1,2,3" ends up valid.
    UpdateEndLineEditStyle();
    const bool ok = VerifyPoint(text, point);
    if (index == -1) {
        SetVerify(endLineEdit, ok);
        ApplyStyle();
        return ok;
    }
    PointWidget* row = GetPointWidget(index);
    if (row == nullptr) {
        // An index with no row marks nothing and counts as a failure.
        return false;
    }
    SetVerify(row->GetLineEdit(), ok);
    ApplyStyle();
    return ok;
}

bool RouteWidget::VerifyAndSendLineEditData(int index, const QString& text)
{
    geometry_msgs::Point point;
    if (!VerifyLineEditData(text, index, point)) {
        return false;
    }
    bool clamped = false;
    // Parsed a second time only to learn whether clamping took place; the point is the same.
    ParseRoutePoint(text, point, &clamped);
    if (clamped) {
        // Via points are reported counted from 1, matching their W labels.
        const QString which = index == -1 ? QStringLiteral("end point") : QString("via point %1").arg(index + 1);
        LogRoutePlanner(
            Tarn::Warn,
            QString("RouteWidget: the %1 \"%2\" of route \"%3\" is out of range and is used as (%4, %5, %6).")
                .arg(which, text, FullText(nameLineEdit))
                .arg(point.x, 0, 'f', 6)
                .arg(point.y, 0, 'f', 6)
                .arg(point.z, 0, 'f', 6)
                .toStdString());
    }
    // The clamped point is sent: "40000000,5,0" logs a warning and sends (30000000, 5, 0).
    Q_EMIT SendLineEditingFinishedPoint(index, point);
    return true;
}

void RouteWidget::SetEditingFinished(int index)
{
    // Re-sends the stored text of the end edit (-1) or a via row; an index without a row does
    // nothing.
    if (index == -1) {
        VerifyAndSendLineEditData(-1, FullText(endLineEdit));
        return;
    }
    if (PointWidget* row = GetPointWidget(index)) {
        VerifyAndSendLineEditData(index, row->GetText());
    }
}

// ---- via rows ----------------------------------------------------------------

void RouteWidget::AddWayPoint(int index) const
{
    // Only reveals the list and tells the base; the row itself comes from a later GenerateData
    // call.
    viaList->show();
    // Emitted from a const operation: the signal changes nothing of the widget itself.
    Q_EMIT const_cast<RouteWidget*>(this)->AddViaPoint(index);
}

void RouteWidget::GenerateData(int index)
{
    if (viaList->count() >= maxViaRows) {
        return;
    }
    // Clamped into [0, count], so an index past the end appends.
    index = std::max(0, std::min(index, viaList->count()));
    auto* item = new QListWidgetItem();
    item->setFlags(Qt::ItemIsSelectable);
    item->setSizeHint(QSize(180, viaRowHeight));
    auto* row = new PointWidget(viaList);
    row->Init();
    // A new row follows the current edit mode, so it is editable only while the route is being
    // edited.
    row->SetIsEditable(GetEditable());
    row->GetLineEdit()->setEnabled(GetEditable());
    // The editor grows by one row height before the row goes in; DeletePointWidget shrinks it by
    // the same amount.
    setFixedHeight(height() + viaRowHeight);
    viaList->insertItem(index, item);
    viaList->setItemWidget(item, row);
    // All rows are renumbered, because an insertion shifts the labels of the rows below it.
    SetViaPointName();
    viaList->setFixedHeight(viaRowHeight * viaList->count());
    // The lambdas hold the item and ask RowOf when they fire, so they stay right after rows above
    // move.
    connect(row, &PointWidget::ViaPointFocusIn, this, [this, item] { Q_EMIT LineEditFocusIn(RowOf(item)); });
    connect(row, &PointWidget::ViaPointFocusOut, this, [this, item] { Q_EMIT LineEditFocusOut(RowOf(item)); });
    connect(row, &PointWidget::SendMouseButtonPress, this, [this] { Q_EMIT SendToolButtonToggled(true); });
    connect(row, &PointWidget::SendEditingFinished, this,
            [this, item](const QString& text) { VerifyAndSendLineEditData(RowOf(item), text); });
    connect(row, &PointWidget::SendLineEditKeyPress, this, [this] { Q_EMIT SendLineEditKeyPress(); });
    connect(row->GetAddButton(), &QPushButton::clicked, this, [this, item] { AddPointWidget(*item); });
    connect(row->GetDeleteButton(), &QPushButton::clicked, this, [this, item] { DeletePointWidget(RowOf(item)); });
    Q_EMIT ResizeHeight();
    // Remembered so that unfolding restores this height.
    currentUnfoldedHeight = height();
    viaList->setFocus(Qt::OtherFocusReason);
    if (viaList->count() >= maxViaRows) {
        // Reaching the cap disables every add button, the new row's included.
        ViaPointOverCount(true);
    }
}

void RouteWidget::AddPointWidget(const QListWidgetItem& item)
{
    const int r = RowOf(&item);
    if (viaList->count() >= maxViaRows || r < 0) {
        return;
    }
    // The new point goes directly after row r, and the base learns of it before the row is made.
    Q_EMIT AddViaPoint(r + 1);
    GenerateData(r + 1);
    SetWayPointFocus(r + 1);
    // Row r keeps its hover buttons after the insertion.
    if (PointWidget* row = GetPointWidget(r)) {
        row->GetAddButton()->show();
        row->GetDeleteButton()->show();
    }
}

void RouteWidget::DeletePointWidget(int index)
{
    if (index < 0 || index >= viaList->count()) {
        return;
    }
    // Add buttons come back first, because one row is about to go.
    ViaPointOverCount(false);
    // The base drops point index while index still names the same point in both.
    Q_EMIT DeleteViaPoint(index);
    QWidget* row = viaList->itemWidget(viaList->item(index));
    QListWidgetItem* item = viaList->takeItem(index);
    delete item;
    if (row != nullptr) {
        row->hide();
        // deleteLater because the delete button that triggered this call is a child of the row.
        row->deleteLater();
    }
    SetViaPointName();
    viaList->setFixedHeight(viaRowHeight * viaList->count());
    setFixedHeight(height() - viaRowHeight);
    Q_EMIT ResizeHeight();
    currentUnfoldedHeight = height();
    viaList->setFocus(Qt::OtherFocusReason);
    // The row that moved up into this place gets its buttons shown.
    if (PointWidget* moved = GetPointWidget(index)) {
        moved->GetAddButton()->show();
        moved->GetDeleteButton()->show();
    }
}

void RouteWidget::DeleteAllPointWidget()
{
    const int count = viaList->count();
    // Deleting index 0 count times empties the list; each pass tells the base DeleteViaPoint(0).
    for (int i = 0; i < count; ++i) {
        DeletePointWidget(0);
    }
}

void RouteWidget::ViaPointOverCount(bool over)
{
    // true blocks the start add button and every row's add button; false releases them.
    startAddButton->setEnabled(!over);
    for (int i = 0; i < viaList->count(); ++i) {
        if (PointWidget* row = GetPointWidget(i)) {
            row->GetAddButton()->setEnabled(!over);
        }
    }
}

void RouteWidget::SetViaPointName() const
{
    for (int i = 0; i < viaList->count(); ++i) {
        if (PointWidget* row = GetPointWidget(i)) {
            // Labels count from 1 in decimal (W1, W2 …), unlike the hexadecimal keys in the
            // configuration.
            row->SetName(QString::number(i + 1));
        }
    }
}

// ---- start frames ------------------------------------------------------------

void RouteWidget::RefreshComboBox()
{
    if (visManager == nullptr || visManager->getFrameManager() == nullptr) {
        return;
    }
    auto buffer = visManager->getFrameManager()->getTF2BufferPtr();
    if (!buffer) {
        return;
    }
    std::vector<std::string> frames;
    // Frames are read from the frame manager's tf2 buffer.
    buffer->_getFrameStrings(frames);
    for (const std::string& frame : frames) {
        const QString name = QString::fromStdString(frame);
        // New frames are appended once each; frames already listed are never removed, and entry 0
        // is never touched.
        if (!frameList.contains(name, Qt::CaseSensitive)) {
            frameList.append(name);
            startComboBox->addItem(name);
        }
    }
}

// ---- saved record ------------------------------------------------------------

void RouteWidget::UpdateSaveData()
{
    if (!saveData) {
        // The record is created on first use, so before any save or load GetSaveData has no
        // record.
        saveData = std::make_unique<RouteSaveData>();
    }
    // The record takes full texts, never the elided copies, and the combo's current text.
    saveData->name = FullText(nameLineEdit);
    saveData->startFrame = startComboBox->currentText();
    saveData->wayPoints.clear();
    for (int i = 0; i < viaList->count(); ++i) {
        PointWidget* row = GetPointWidget(i);
        if (row == nullptr) {
            return;
        }
        saveData->wayPoints.push_back(row->GetText());
    }
    saveData->endPoint = FullText(endLineEdit);
}

void RouteWidget::ReloadDisplaySaveData()
{
    if (saveData) {
        // The record is copied, and the copy is rebuilt in the edits from scratch.
        const RouteSaveData record = *saveData;
        SetFullText(nameLineEdit, record.name);
        SetStartComboBoxText(record.startFrame);
        SetFullText(endLineEdit, record.endPoint);
        // Re-sending each restored point puts the base's flags back in line with the saved texts.
        VerifyAndSendLineEditData(-1, record.endPoint);
        DeleteAllPointWidget();
        for (int i = 0; i < record.wayPoints.size(); ++i) {
            const int before = viaList->count();
            // As with the start add button, the base is told before each row is created.
            Q_EMIT AddViaPoint(i);
            GenerateData(i);
            viaList->show();
            // When GenerateData added nothing because the cap was hit, the remaining saved points
            // are dropped.
            if (viaList->count() == before) {
                break;
            }
            SetWayPointText(i, record.wayPoints[i]);
            VerifyAndSendLineEditData(i, record.wayPoints[i]);
        }
        return;
    }
    // Without a saved record, a cancel returns to an empty route: default name, entry 0, no end
    // point, no via rows.
    SetFullText(nameLineEdit, "Route");
    startComboBox->setCurrentIndex(0);
    SetFullText(endLineEdit, QString());
    // Tells the panel to delete the base's end point, since the end text is now empty.
    Q_EMIT SendClearEndlineEdit();
    DeleteAllPointWidget();
}

// ---- states ------------------------------------------------------------------

bool RouteWidget::GetEditable() const
{
    // Edit mode is exactly the state in which the edit button is disabled.
    return !editInButton->isEnabled();
}

void RouteWidget::SetEditable(bool editable)
{
    nameLineEdit->setEnabled(editable);
    startComboBox->setEnabled(editable);
    endLineEdit->setEnabled(editable);
    for (int i = 0; i < viaList->count(); ++i) {
        if (PointWidget* row = GetPointWidget(i)) {
            row->GetLineEdit()->setEnabled(editable);
            row->SetIsEditable(editable);
            if (!editable) {
                row->GetAddButton()->hide();
                row->GetDeleteButton()->hide();
            }
        }
    }
    startAddButton->setVisible(editable);
    saveButton->setVisible(editable);
    cancelButton->setVisible(editable);
    // The header is disabled in edit mode, so the route cannot be folded while it is being edited.
    toolButton->setEnabled(!editable);
    ApplyStyle();
}

void RouteWidget::SetDisEditabled()
{
    SetEditable(false);
    SetRouteWidgetName(FullText(nameLineEdit));
    SetActionButtonsEnabled(true);
}

void RouteWidget::OnSendClickEditButton()
{
    foldLabel->setPixmap(QPixmap(kUnfoldImage));
    // If the header was unchecked, this runs ToolButtonToggled(true), which calls
    // SetEditable(false); edit mode must therefore be set afterwards.
    toolButton->setChecked(true);
    Q_EMIT SendToolButtonToggled(true);
    SetEditable(true);
    SetActionButtonsEnabled(false);
    detailWidget->show();
    if (toolButton->isChecked()) {
        // Adds 24 px for the Save/Cancel row; a valid save takes the same 24 px back.
        currentUnfoldedHeight += 24;
        SetFixedHeightAndNotify(currentUnfoldedHeight);
    }
    setProperty("RouteWidgetProperty", "checked");
    ApplyStyle();
}

void RouteWidget::ClickEditButton()
{
    // Does nothing when the route is already in edit mode.
    if (editInButton->isEnabled()) {
        editInButton->click();
    }
}

void RouteWidget::ClickSaveButton()
{
    saveButton->click();
}

void RouteWidget::ToolButtonToggle() const
{
    toolButton->toggle();
}

void RouteWidget::OnSendClickSaveButton()
{
    // Every edit is checked and marked, even after one has failed, so all errors show at once.
    bool valid = true;
    if (FullText(nameLineEdit).isEmpty()) {
        SetVerify(nameLineEdit, false);
        valid = false;
    }
    geometry_msgs::Point scratch;
    for (int i = 0; i < viaList->count(); ++i) {
        if (PointWidget* row = GetPointWidget(i)) {
            const bool ok = VerifyPoint(row->GetText(), scratch);
            SetVerify(row->GetLineEdit(), ok);
            valid = valid && ok;
        }
    }
    if (VerifyPoint(FullText(endLineEdit), scratch)) {
        SetVerify(endLineEdit, true);
        saveButton->setEnabled(true);
    } else {
        SetVerify(endLineEdit, false);
        valid = false;
    }
    ApplyStyle();
    // On failure the route stays in edit mode with the bad edits marked.
    if (valid) {
        Q_EMIT SaveToConfig();
        currentUnfoldedHeight -= 24;
        SetFixedHeightAndNotify(currentUnfoldedHeight);
        // The record is updated only after a valid save; it is what save writes and what Cancel
        // restores.
        UpdateSaveData();
    }
    viaList->setFocus(Qt::OtherFocusReason);
}

void RouteWidget::ClickCancelButton()
{
    ReloadDisplaySaveData();
    SetVerify(nameLineEdit, true);
    for (int i = 0; i < viaList->count(); ++i) {
        if (PointWidget* row = GetPointWidget(i)) {
            SetVerify(row->GetLineEdit(), true);
        }
    }
    SetVerify(endLineEdit, true);
    // Leaves edit mode and re-shows the restored name in the header.
    SetDisEditabled();
    // The height is rebuilt from the base height plus the restored rows, since the rows were
    // recreated.
    currentUnfoldedHeight = baseUnfoldedHeight + viaRowHeight * viaList->count();
    SetFixedHeightAndNotify(currentUnfoldedHeight);
    Q_EMIT SendCancelButtonClick();
}

void RouteWidget::ToolButtonToggled(bool checked)
{
    Q_EMIT SendToolButtonToggled(checked);
    if (checked) {
        foldLabel->setPixmap(QPixmap(kUnfoldImage));
        SetEditable(false);
        detailWidget->show();
        SetFixedHeightAndNotify(currentUnfoldedHeight);
        setProperty("RouteWidgetProperty", "checked");
    } else {
        foldLabel->setPixmap(QPixmap(kFoldImage));
        // The unfolded height is kept so that the next unfold restores it.
        currentUnfoldedHeight = height();
        SetActionButtonsEnabled(true);
        detailWidget->hide();
        // Folded, the editor is just as tall as the header.
        SetFixedHeightAndNotify(toolButton->height());
        setProperty("RouteWidgetProperty", "unchecked");
    }
    ApplyStyle();
}

void RouteWidget::ShowRouteDetailInfo()
{
    foldLabel->setPixmap(QPixmap(kUnfoldImage));
    // Checking an unchecked header runs ToolButtonToggled(true), which unfolds the route.
    if (!toolButton->isChecked()) {
        toolButton->setChecked(true);
    }
    SetActionButtonsEnabled(true);
    detailWidget->show();
    setProperty("RouteWidgetProperty", "checked");
    ApplyStyle();
}

void RouteWidget::OnSendPlanInButtonClicked()
{
    ShowRouteDetailInfo();
    Q_EMIT SendPublishRouteData();
}

void RouteWidget::OnSendClearInButtonClicked()
{
    ShowRouteDetailInfo();
    // Point picking ends before the clear request is sent.
    Q_EMIT SendToolButtonToggled(false);
    Q_EMIT SendPublishClearRouteData();
}

void RouteWidget::OnSendDeleteItemSignal()
{
    // The route is cleared first, then the panel is asked to delete it.
    clearInButton->click();
    Q_EMIT SendDeleteItemSignal();
}

void RouteWidget::OnEndLineEditTextChanged(const QString& text)
{
    if (!text.isEmpty()) {
        // Any end text sets the Save button's status to normal; focus-out turns it to disabled
        // again when the end edit is empty.
        SetSaveStatus("normal");
    }
}

// ---- events ------------------------------------------------------------------

void RouteWidget::mousePressEvent(QMouseEvent* /*event*/)
{
    // A press anywhere on the frame reports the route as active.
    Q_EMIT SendToolButtonToggled(true);
}

bool RouteWidget::eventFilter(QObject* watched, QEvent* event)
{
    try {
        if (watched == nameLineEdit) {
            NameLineEditEventHandler(event);
        } else if (watched == endLineEdit) {
            EndLineEditEventHandler(event);
        } else if (watched == toolButton) {
            ToolButtonEventHandler(event);
        } else if (event->type() == QEvent::MouseButtonPress) {
            if (watched == clearInButton || watched == pointsButton || watched == startAddButton) {
                Q_EMIT SendToolButtonToggled(true);
            } else if (watched == startComboBox) {
                Q_EMIT SendToolButtonToggled(true);
                RefreshComboBox();
            }
        }
    } catch (...) {
        // No exception may leave a Qt event handler.
    }
    return QFrame::eventFilter(watched, event);
}

void RouteWidget::ToolButtonEventHandler(QEvent* event)
{
    // In edit mode the header is disabled, but a press on it still reports the route as active.
    if (event->type() == QEvent::MouseButtonPress && !toolButton->isEnabled()) {
        Q_EMIT SendToolButtonToggled(true);
    } else if (event->type() == QEvent::Resize) {
        // On resize the name is re-elided from the full text kept in the tool tip.
        SetRouteWidgetName(buttonLabel->toolTip());
    }
}

void RouteWidget::NameLineEditEventHandler(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        NameLineEditFocusEventHandler(event);
        break;
    case QEvent::KeyPress:
        if (IsCloseKey(event)) {
            // Moving focus to the frame makes the name edit lose focus, so its shown-text rule
            // runs.
            setFocus(Qt::OtherFocusReason);
        }
        break;
    case QEvent::MouseButtonPress:
        if (nameLineEdit->isEnabled() && !nameLineEdit->hasFocus()) {
            ShowFullText(nameLineEdit);
        }
        Q_EMIT SendToolButtonToggled(true);
        break;
    case QEvent::Resize:
        if (!(nameLineEdit->isEnabled() && nameLineEdit->hasFocus())) {
            ApplyShownTextRule(nameLineEdit);
        }
        break;
    default:
        break;
    }
}

void RouteWidget::NameLineEditFocusEventHandler(QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        ShowFullText(nameLineEdit);
    } else {
        ApplyShownTextRule(nameLineEdit);
    }
}

void RouteWidget::EndLineEditEventHandler(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        EndLineEditFocusEventHandler(event);
        break;
    case QEvent::KeyPress:
        if (IsCloseKey(event)) {
            Q_EMIT SendLineEditKeyPress();
        }
        break;
    case QEvent::MouseButtonPress:
        if (endLineEdit->isEnabled() && !endLineEdit->hasFocus()) {
            ShowFullText(endLineEdit);
        }
        Q_EMIT SendToolButtonToggled(true);
        break;
    case QEvent::Resize:
        if (!(endLineEdit->isEnabled() && endLineEdit->hasFocus())) {
            ApplyShownTextRule(endLineEdit);
        }
        break;
    default:
        break;
    }
}

void RouteWidget::EndLineEditFocusEventHandler(QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        ShowFullText(endLineEdit);
        SetSaveStatus("normal");
        // Focus in the end edit reports index -1, which starts picking the end point on the map.
        Q_EMIT LineEditFocusIn(-1);
    } else {
        // The Save button's status depends on whether any end text remains.
        SetSaveStatus(endLineEdit->text().isEmpty() ? "disabled" : "normal");
        ApplyShownTextRule(endLineEdit);
        Q_EMIT LineEditFocusOut(-1);
    }
}

}  // namespace tarnview
