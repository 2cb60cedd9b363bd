/*
 * Builds and runs the title bar of a display panel. InitTitle creates the icon, a two-page stack
 * (page 0 holds the title, frequency and status widgets, page 1 the editor) and the close button.
 * ComponentConnection then wires the clicks and makes this widget the event filter of the label
 * and the editor. A double click on the label swaps to the editor; Return, Enter, Escape or losing
 * focus brings the label back and emits the new title. Once the status is shown, refreshTimer
 * drives UpdateMsg, which samples the watched topic's frequency into fieldStatus, and then
 * UpdateStatusButton, which checks the table data against that status.
 */
#include "msg_viewer_panel/views/edit_title.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>

#include "msg_viewer_panel/common_helper.h"
#include "msg_viewer_panel/data/column_kinds.h"
#include "msg_viewer_panel/data/msg_record.h"
#include "msg_viewer_panel/views/tool_tips.h"
#include "msg_viewer_panel/views/view_constants.h"

namespace tarnview {

namespace {
// Warning text added once per over-long field; the limit in it is filled in from kMaxShownText
// when this constant is built.
const QString kLengthWarning = QString("The number of character strings exceeds %1.").arg(kMaxShownText);

// "/" and the last "/"-separated part of a name.
QString LastPart(const QString& name)
{
    return "/" + name.section('/', -1);
}
}  // namespace

// Only keeps a reference to the record; no widget exists until OnInitEditTitle runs, so setters
// called earlier only store their values.
EditTitle::EditTitle(MsgRecord& record, QWidget* parent) : QWidget(parent), record(record) {}

EditTitle::~EditTitle()
{
    refreshTimer.stop();
}

void EditTitle::Detach()
{
    refreshTimer.stop();
    // Drops every connection from the record's subscriber to this bar, including the
    // SlotErrorCatched connection made in OnInitEditTitle.
    disconnect(&record.subscriber, nullptr, this, nullptr);
}

void EditTitle::OnInitEditTitle()
{
    // Order matters: ComponentConnection and the style sheet need the widgets InitTitle creates.
    // Call once; a second call would create a second set of widgets.
    InitTitle();
    ComponentConnection();
    CommonHelper::SetStyleSheet(styleSheetPath, this);
    connect(&record.subscriber, &MsgSubscriber::SignalErrorCatched, this, &EditTitle::SlotErrorCatched);
}

void EditTitle::InitTitle()
{
    iconLabel = new QLabel(this);
    iconLabel->setFixedSize(iconWidth, iconHeight);
    iconLabel->setAlignment(Qt::AlignCenter);
    iconLabel->setAttribute(Qt::WA_TranslucentBackground);
    iconLabel->setPixmap(QPixmap(":/assets/image/sheet.png").scaled(iconWidth, iconHeight, Qt::KeepAspectRatio,
                                                                    Qt::SmoothTransformation));

    titleEdit = new QLineEdit(this);
    titleEdit->setMaxLength(titleLengthLimit);
    titleEdit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titleEdit->setStyleSheet("background:transparent;border:none;");
    titleEdit->setText("title");

    labelPage = new QWidget(this);
    labelPage->setFixedHeight(24);
    titleLabel = new QLabel(labelPage);
    titleLabel->setFixedHeight(24);
    titleLabel->resize(30, 24);
    // Hidden until UpdateStatusButtonIconShow(true) makes it visible.
    frequencyLabel = new QLabel("0Hz", labelPage);
    frequencyLabel->setFixedHeight(24);
    frequencyLabel->setStyleSheet("color:#999999;");
    QFont font("PingFangSC-Medium");
    font.setPointSize(10);
    titleLabel->setFont(font);
    frequencyLabel->setFont(font);
    titleLabel->setAlignment(Qt::AlignTop);
    frequencyLabel->setAlignment(Qt::AlignTop);
    frequencyLabel->hide();

    statusButton = new QPushButton(labelPage);
    statusButton->setObjectName("statusButton");
    statusButton->setFixedSize(16, 16);
    statusButton->setAttribute(Qt::WA_StyledBackground);
    statusButton->setAttribute(Qt::WA_TranslucentBackground);
    // Hidden until UpdateStatusButton finds something to report.
    statusButton->hide();

    auto* labelLayout = new QHBoxLayout(labelPage);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    labelLayout->addWidget(titleLabel);
    labelLayout->addWidget(frequencyLabel);
    labelLayout->addWidget(statusButton);
    labelLayout->addStretch();

    titleStack = new QStackedWidget(this);
    titleStack->addWidget(labelPage);
    titleStack->addWidget(titleEdit);
    titleStack->resize(100, 24);
    // Page 0 is the label page and page 1 the editor; eventFilter and EditFinished switch between
    // them by these indices.
    titleStack->setCurrentIndex(0);

    InitCloseButton();
    // The timer is only connected here; UpdateStatusInfo is the one place it is started.
    connect(&refreshTimer, &QTimer::timeout, this, &EditTitle::UpdateFrequency);
    statusWarnings.Initialize();
    SetLayout();
}

void EditTitle::InitCloseButton()
{
    closeButton = new QPushButton(this);
    closeButton->setObjectName("closeBtnPtr");
    closeButton->setFixedSize(iconWidth, iconHeight);
    closeButton->setLayoutDirection(Qt::LeftToRight);
}

void EditTitle::SetLayout()
{
    mainLayout = new QHBoxLayout();
    mainLayout->setObjectName("titleBackgroundColor");
    mainLayout->addWidget(iconLabel);
    mainLayout->addSpacing(10);
    mainLayout->addWidget(titleStack);
    mainLayout->addWidget(closeButton);
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(13, 2, 4, 2);
    setLayout(mainLayout);
}

void EditTitle::ComponentConnection()
{
    connect(closeButton, &QPushButton::clicked, this, &EditTitle::OnCloseBtn);
    connect(statusButton, &QPushButton::clicked, this, [this] { statusWarnings.ExecDialog(); });
    // Both children report to eventFilter: the label for the double click that opens editing, the
    // editor for the keys and focus loss that end it.
    titleEdit->installEventFilter(this);
    titleLabel->installEventFilter(this);
}

QSize EditTitle::sizeHint() const
{
    return QSize(650, 24);
}

void EditTitle::SetTitleShowContent(const QString& text)
{
    // The title is stored even before OnInitEditTitle, so resizeEvent can lay it out later;
    // SetLabelText returns early while the label does not exist.
    title = text;
    if (titleEdit != nullptr) {
        titleEdit->setText(text);
    }
    SetLabelText(text);
}

void EditTitle::SetTitleBackgroundColor(const QString& colour)
{
    // Stored before the null check so paintEvent and EditFinished use it even before the widgets
    // exist; only "white" and "#0F0F0F" restyle the stack and label, and any other value only
    // changes the painted fill.
    backgroundColor = colour;
    if (titleStack == nullptr || titleLabel == nullptr) {
        return;
    }
    if (colour == "white") {
        titleStack->setStyleSheet("QWidget {background:transparent;color:black;border:none;}");
        titleLabel->setStyleSheet("color: #000000;");
    } else if (colour == "#0F0F0F") {
        titleStack->setStyleSheet(
            QString("background-color:%1;background:transparent;border:none;color:white;").arg(colour));
        titleLabel->setStyleSheet("color: white;");
    }
    update();
}

void EditTitle::UpdateStatusButtonIconShow(bool show)
{
    if (frequencyLabel == nullptr) {
        return;
    }
    // statusShown also makes SetLabelText leave room for the frequency and status widgets.
    statusShown = show;
    frequencyLabel->setVisible(show);
    if (show) {
        // Only the true case reaches UpdateStatusInfo and so starts the refresh.
        UpdateStatusInfo();
    }
}

void EditTitle::UpdateStatusInfo()
{
    watchedTopic.clear();
    if (!record.topicsFields.empty()) {
        // The last entry of topicsFields is the topic the frequency and checks follow; with no
        // topics the watched name stays empty.
        watchedTopic = record.topicsFields.rbegin()->first;
    }
    refreshTimer.start(kViewRefreshMs);
}

void EditTitle::OnCloseBtn()
{
    emit CloseWidget();
}

void EditTitle::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    QColor fill;
    // The two named themes paint fixed, slightly different shades; any other string is parsed as a
    // color by QColor.
    if (backgroundColor == "#0F0F0F") {
        fill = QColor("#161616");
    } else if (backgroundColor == "white") {
        fill = QColor("#b6b5b0");
    } else {
        fill = QColor(backgroundColor);
    }
    painter.fillRect(rect(), fill);
}

void EditTitle::resizeEvent(QResizeEvent* event)
{
    // Re-elides the stored title for the new width.
    SetLabelText(title);
    QWidget::resizeEvent(event);
}

void EditTitle::SetLabelText(const QString& text)
{
    // An empty text is ignored, which keeps the last non-empty title shown.
    if (text.isEmpty() || titleLabel == nullptr || labelPage == nullptr) {
        return;
    }
    title = text;
    titleLabel->setToolTip(PlainToolTip(ToolTipFeedLine(text)));
    const QFontMetrics metrics(titleLabel->font());
    const int textWidth = metrics.boundingRect(text).width();
    // Worked case with the status shown: a 200 px label page, a 16 px status button and a 40 px
    // frequency label leave 200 - 16 - 40 - 5 = 139 px, so a 170 px title is elided to 139 px and
    // a 120 px one is shown whole.
    int available = labelPage->width();
    if (statusShown) {
        available = labelPage->width() - statusButton->width() - frequencyLabel->width() - 5;
    }
    if (available >= textWidth) {
        titleLabel->setText(text);
    } else if (available < 0) {
        titleLabel->setText(metrics.elidedText(text, Qt::ElideRight, frequencyLabel->width()));
    } else {
        titleLabel->setText(metrics.elidedText(text, Qt::ElideRight, available));
    }
}

bool EditTitle::eventFilter(QObject* watched, QEvent* event)
{
    // Swaps to the editor page, puts the cursor after the last character and consumes the double
    // click.
    if (watched == titleLabel && event->type() == QEvent::MouseButtonDblClick) {
        titleStack->setCurrentIndex(1);
        titleEdit->setFocus();
        titleEdit->setCursorPosition(titleEdit->text().size());
        titleEdit->setStyleSheet("background-color:white;color:black;border-radius:4px;border:none;");
        return true;
    }
    // Editor events that end editing are consumed here; the rest go to the default handling.
    if (watched == titleEdit && LineEditEventFilter(event)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool EditTitle::LineEditEventFilter(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Escape commits the edited text the same way as Return; there is no cancel.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            EditFinished();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        EditFinished();
        return true;
    }
    return false;
}

void EditTitle::EditFinished()
{
    const QString text = titleEdit->text();
    // The label page comes back first in every case; an empty entry restores the stored title in
    // the editor and emits nothing.
    titleStack->setCurrentIndex(0);
    if (text.isEmpty()) {
        titleEdit->setText(title);
        return;
    }
    // SetLabelText also stores the new text as the title.
    SetLabelText(text);
    // Label text is black on the white theme and white on any other.
    labelPage->setStyleSheet(QString("QWidget{background:transparent;color:%1;border:none;}")
                                 .arg(backgroundColor == "white" ? "black" : "white"));
    emit TitleTextChanged(text);
}

void EditTitle::UpdateFrequency()
{
    try {
        // UpdateMsg runs first so UpdateStatusButton checks this tick's fieldStatus; an exception
        // in UpdateMsg skips the check for that tick.
        UpdateMsg();
        UpdateStatusButton();
    } catch (...) {
        // Nothing leaves a timer slot.
    }
}

void EditTitle::UpdateMsg()
{
    // One frequency reading is taken per tick and shared by every field entry below.
    const QString hz = QString("%1Hz").arg(record.subscriber.dataHandler.msgData.GetFrequency(watchedTopic));
    if (statusShown && frequencyLabel != nullptr) {
        frequencyLabel->setText(hz);
    }
    // Copies the field types; an unknown watched topic leaves fieldStatus empty, so the next check
    // lists no field warnings.
    const auto types = record.topicsFieldsTypes;
    QJsonArray status;
    auto found = types.find(watchedTopic);
    if (found != types.end()) {
        for (const auto& field : found->second) {
            QJsonObject object;
            // nickName is the last path part, matching the names GetData builds.
            object.insert("nickName", LastPart(QString::fromStdString(field.first)));
            object.insert("type", QString::fromStdString(field.second));
            object.insert("hz", hz);
            status.append(object);
        }
    }
    fieldStatus = status;
}

void EditTitle::GetData(QMap<int, QVector<QString>>& columns, QVector<QString>& names) const
{
    // Each row's cells are spread into per-column vectors keyed by column index; empty cells
    // become kMissingValue.
    const MsgData& data = record.subscriber.dataHandler.msgData;
    const std::vector<std::vector<std::string>> rows = data.GetTableData();
    const std::vector<std::string> titles = data.GetDisplayTitle();
    if (rows.empty() || titles.empty()) {
        return;
    }
    for (const std::string& name : titles) {
        names.append(LastPart(QString::fromStdString(name)));
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            QVector<QString>& column = columns[static_cast<int>(c)];
            const QString text = rows[r][c].empty() ? QString(kMissingValue) : QString::fromStdString(rows[r][c]);
            // A column that earlier rows lacked keeps an empty entry for each of them.
            column.append(QString());
            if (static_cast<int>(r) < column.size()) {
                column[static_cast<int>(r)] = text;
            }
        }
    }
}

void EditTitle::UpdateStatusButton()
{
    QMap<int, QVector<QString>> columns;
    QVector<QString> names;
    GetData(columns, names);
    Warnings lengths;
    bool zero = false;
    for (const QJsonValue& value : fieldStatus) {
        const QJsonObject object = value.toObject();
        const QString nickName = object.value("nickName").toString();
        // Compares strings, not numbers: "0Hz" itself is not greater and counts as a silent topic,
        // while "25Hz" is greater because '2' follows '0'.
        if (object.value("hz").toString() > QString("0Hz")) {
            // Fields are matched to columns by their last path part; a field with no matching
            // column is skipped.
            const int column = names.indexOf(nickName);
            if (column < 0) {
                continue;
            }
            for (const QString& cell : columns.value(column)) {
                // One over-long cell is enough: the field is listed once and the rest of its
                // column is not scanned.
                if (cell.size() > kMaxShownText) {
                    lengths.append(qMakePair(nickName, kLengthWarning));
                    break;
                }
            }
        } else {
            zero = true;
        }
    }
    // The button shows only when StatusWarnings reports something to list, given the silent flag,
    // the title and the length warnings.
    statusButton->setVisible(statusWarnings.Update(zero, title, lengths));
}

void EditTitle::SlotErrorCatched(const QString& topicName, const QString& error)
{
    // Errors of the watched topic are filed under the panel title when it has one; any other error
    // is filed under the watched topic's name.
    QString name = QString::fromStdString(watchedTopic);
    if (topicName.toStdString() == watchedTopic && !title.isEmpty()) {
        name = title;
    }
    statusWarnings.CatchError(name, error);
}

}  // namespace tarnview
