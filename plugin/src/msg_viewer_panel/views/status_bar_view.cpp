/*
 * Builds and refreshes the head line of a key-value panel: an editable topic nickname, a frequency
 * label and a warning button that stays hidden until there is something to warn of. InitStatusBar
 * has to run first, since it creates the widgets and the StatusWarnings dialog and starts
 * refreshTimer. Each tick runs UpdateFrequency, which sets the frequency text, rebuilds
 * fieldStatus as one JSON record per field of the topic (nickName, type, hz, value) and then
 * derives the warnings from those records. Nickname edits are stored in the record and redrawn
 * from what it kept; parse errors reach StatusWarnings through SlotErrorCatched.
 */
#include "msg_viewer_panel/views/status_bar_view.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "msg_viewer_panel/common_helper.h"
#include "msg_viewer_panel/data/msg_path.h"
#include "msg_viewer_panel/data/msg_record.h"
#include "msg_viewer_panel/views/edit_label.h"
#include "msg_viewer_panel/views/key_value_item.h"
#include "msg_viewer_panel/views/view_constants.h"

namespace tarnview {

namespace {
// Built once at static initialization from kMaxShownText, the same limit UpdateButtonStatues
// compares each value's length with.
const QString kStatusLengthWarning = QString("The string length exceeds %1.").arg(kMaxShownText);
}  // namespace

StatusBarView::StatusBarView(MsgRecord& record, QWidget* parent) : QWidget(parent), record(record) {}

StatusBarView::~StatusBarView() = default;

void StatusBarView::InitStatusBar()
{
    InitStatusBarView();
    statusWarnings.Initialize();
    InitStateButton();
    layout = new QHBoxLayout();
    layout->addWidget(topicLabel);
    layout->addWidget(frequencyLabel);
    layout->addWidget(statusButton);
    layout->addStretch();
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setSpacing(8);
    layout->setContentsMargins(15, 5, 0, 0);
    setLayout(layout);
    setFixedHeight(40);
    setAttribute(Qt::WA_StyledBackground);
    StartCountFrequency();
    connect(topicLabel, &EditLabel::CompleteEdit, this, &StatusBarView::UpdateNickName);
    connect(&record.subscriber, &MsgSubscriber::SignalErrorCatched, this, &StatusBarView::SlotErrorCatched);
}

void StatusBarView::InitStatusBarView()
{
    // The initial "0Hz" keeps the frequency text in the form UpdateButtonStatues compares against,
    // even before the first tick.
    frequencyLabel = new QLabel("0Hz", this);
    frequencyLabel->setObjectName("hz");
    frequencyLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    frequencyLabel->setStyleSheet("QLabel#hz{font-family:Ubuntu; font-size:12px; color:#999999;}");
    topicLabel = new EditLabel(this);
    topicLabel->setObjectName("displayTopicName");
    topicLabel->InitEditLabel(false);
    InitFont();
    // The display label can be null, so InitFont and the style sheet are skipped then.
    if (topicLabel->GetDisplayLabel() != nullptr) {
        CommonHelper::SetStyleSheet(styleSheetPath, topicLabel->GetDisplayLabel());
    }
}

void StatusBarView::InitFont()
{
    QLabel* display = topicLabel->GetDisplayLabel();
    if (display == nullptr) {
        return;
    }
    QFont font;
    font.setPixelSize(16);
    font.setWeight(75);
    display->setFont(font);
    display->setAlignment(Qt::AlignTop);
}

void StatusBarView::InitStateButton()
{
    statusButton = new QPushButton(this);
    statusButton->setObjectName("stateButton");
    statusButton->hide();
    statusButton->setStyleSheet(
        "QPushButton#stateButton {width:16px; height:16px; border-image:url(://image/warning.png);}");
    // exec runs a nested event loop, so refreshTimer keeps ticking and may refill the dialog while
    // it is open.
    connect(statusButton, &QPushButton::clicked, this, [this] { statusWarnings.ExecDialog(); });
}

void StatusBarView::StartCountFrequency()
{
    // Connects on every call, so this must run only once per view or UpdateFrequency would run
    // several times per tick.
    connect(&refreshTimer, &QTimer::timeout, this, &StatusBarView::UpdateFrequency);
    refreshTimer.setInterval(kViewRefreshMs);
    refreshTimer.start();
}

void StatusBarView::StartTimer(bool on)
{
    if (on) {
        refreshTimer.start(kViewRefreshMs);
    } else {
        refreshTimer.stop();
    }
}

QString StatusBarView::GetTopicNickName() const
{
    return topicLabel != nullptr ? QString::fromStdString(topicLabel->GetDisplayText()) : QString();
}

void StatusBarView::ShowNickName(const QString& nickName, int length)
{
    // Measured in the font the name is shown in (16 pixels, bold), so that a short name is not cut.
    const QFont shownFont = topicLabel->GetDisplayLabel() != nullptr ? topicLabel->GetDisplayLabel()->font() : font();
    // Text pixel width plus length extra pixels, then 10 more, capped at topicLabelWidthLimit: a
    // 12-character name measuring 120 px gives a 142 px label, one measuring 600 px gets 525.
    const int width = QFontMetrics(shownFont).boundingRect(nickName).width() + length;
    topicLabel->setFixedWidth(width <= topicLabelWidthLimit ? width + 10 : topicLabelWidthLimit);
    topicLabel->SetDisplayText(nickName.toStdString(), false, true);
}

void StatusBarView::UpdateStatusBar(const std::string& topicName)
{
    topic = topicName;
    QString nickName = QString::fromStdString(record.GetTopicNickName(topic));
    // Only one leading slash is dropped for display: "/camera/front" shows as "camera/front".
    if (nickName.startsWith('/')) {
        nickName.remove(0, 1);
    }
    if (topicLabel != nullptr) {
        ShowNickName(nickName, nickName.size());
    }
}

void StatusBarView::UpdateNickName(int32_t /*index*/, const QString& nickName)
{
    // Compared before storing, so SignalConfigChanged is emitted only when the name really
    // differs.
    if (nickName.toStdString() != record.GetTopicNickName(topic)) {
        emit SignalConfigChanged();
    }
    record.UpdateTopicNickName(topic, nickName.toStdString());
    // Redrawn from what the record stored, not the typed text; unlike UpdateStatusBar, no leading
    // slash is removed.
    const std::string stored = record.GetTopicNickName(topic);
    ShowNickName(QString::fromStdString(stored), static_cast<int>(stored.size()));
}

void StatusBarView::SetBackgroundColor(const QString& colour)
{
    backgroundColor = colour;
    SetStyleSheet(colour);
}

void StatusBarView::SetStyleSheet(const QString& colour)
{
    if (topicLabel == nullptr || frequencyLabel == nullptr) {
        return;
    }
    setStyleSheet(QString("background-color:%1;").arg(colour));
    // Only the exact string "#0F0F0F" gives white text; any other colour, dark or not, gives
    // black.
    topicLabel->setStyleSheet(colour == "#0F0F0F" ? "color:white;border:none;" : "color:black;border:none;");
    if (topicLabel->GetEditor() != nullptr) {
        topicLabel->GetEditor()->setStyleSheet("QLineEdit{border:1px solid #EF7748;border-radius:4px;}");
    }
    for (KeyValueItem* item : keyValueItems) {
        item->SetKeyValueStyleSheet(colour);
    }
}

void StatusBarView::SetStatusBarViewAlignment(const Qt::Alignment& value)
{
    alignment = value;
    SetAlignment(value);
}

void StatusBarView::SetAlignment(const Qt::Alignment& value)
{
    if (topicLabel != nullptr) {
        topicLabel->SetAlignment(value);
    }
    for (KeyValueItem* item : keyValueItems) {
        item->SetAlignment(value);
    }
}

void StatusBarView::UpdateKeyValueState(QVector<KeyValueItem*>& items)
{
    // QVector equality compares the pointers in order, so an unchanged list skips restyling.
    if (items == keyValueItems) {
        return;
    }
    keyValueItems = items;
    SetStyleSheet(backgroundColor);
    SetAlignment(alignment);
}

void StatusBarView::UpdateFrequency()
{
    try {
        // Set first because UpdateMsg copies this text into each field record as "hz".
        frequencyLabel->setText(QString("%1Hz").arg(record.subscriber.dataHandler.msgData.GetFrequency(topic)));
        UpdateMsg();
        UpdateButtonStatues();
    } catch (...) {
        // Nothing leaves a timer slot.
    }
}

void StatusBarView::UpdateMsg()
{
    const auto types = record.topicsFieldsTypes;
    auto found = types.find(topic);
    QJsonArray status;
    if (found != types.end()) {
        for (const auto& field : found->second) {
            QJsonObject object;
            const QString nickName = QString::fromStdString(FieldPathOf(topic, field.first));
            object.insert("nickName", nickName);
            object.insert("type", QString::fromStdString(field.second));
            object.insert("hz", frequencyLabel->text());
            const KeyValueItem* match = nullptr;
            // No break, so when several items share the key the last one wins; a field without an
            // item gets no "value", read later as empty.
            for (const KeyValueItem* item : keyValueItems) {
                if (QString::fromStdString(item->GetKeyText()) == nickName) {
                    match = item;
                }
            }
            if (match != nullptr) {
                object.insert("value", QString::fromStdString(match->GetValueText()));
            }
            status.append(object);
        }
    }
    // Replaced whole; a topic missing from the map leaves it empty, so only kept parse errors can
    // then show the button.
    fieldStatus = status;
}

void StatusBarView::UpdateButtonStatues()
{
    Warnings lengths;
    bool zero = false;
    for (const QJsonValue& value : fieldStatus) {
        const QJsonObject object = value.toObject();
        const QString nickName = object.value("nickName").toString();
        const QString hz = object.value("hz").toString();
        const QString text = object.value("value").toString();
        // A text comparison, not a number: "0Hz" and a missing "hz" (empty) count as zero, while
        // "12Hz" does not since '1' sorts after '0'.
        if (hz <= QString("0Hz")) {
            // One silent field is enough; Update then shows only the zero-frequency warning.
            zero = true;
        } else if (text.size() > kMaxShownText) {
            const QPair<QString, QString> warning(nickName, kStatusLengthWarning);
            // Fields with the same nickname give equal pairs, so each is listed once.
            if (!lengths.contains(warning)) {
                lengths.append(warning);
            }
        }
    }
    // Update's result decides the button's visibility on every tick.
    statusButton->setVisible(statusWarnings.Update(zero, GetTopicNickName(), lengths));
}

void StatusBarView::SlotErrorCatched(const QString& topicName, const QString& error)
{
    // Every decoded message clears the kept errors; an error counts for this bar's topic only.
    if (error.isEmpty() || topicName.toStdString() == topic) {
        statusWarnings.CatchError(GetTopicNickName(), error);
    }
}

}  // namespace tarnview
