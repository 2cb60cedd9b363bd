/*
 * Shows one field of a topic as a 20-pixel-high row: an editable key label, a value label that
 * either shows text or turns into a colour swatch, and a constants button that is swapped in on
 * hover. CreateKeyValueItem builds the children; until it runs, every setter sees null labels and
 * returns. The grid then feeds text through SetKeyText and SetValueText, which cache what they
 * last drew so repeated refreshes cost little. The button opens a modal dialog; the
 * integer-to-name pairs picked there replace matching integer values on later refreshes, and the
 * choice is forwarded as SignalConfigChanged.
 */
#include "msg_viewer_panel/views/key_value_item.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include "msg_viewer_panel/common_helper.h"
#include "msg_viewer_panel/data/msg_record.h"
#include "msg_viewer_panel/views/edit_label.h"
#include "msg_viewer_panel/views/msg_transform_dialog.h"
#include "msg_viewer_panel/views/table_model.h"
#include "msg_viewer_panel/views/tool_tips.h"
#include "msg_viewer_panel/views/view_constants.h"

namespace tarnview {

KeyValueItem::KeyValueItem(const std::string& topic, MsgRecord& record, QWidget* parent)
    : QWidget(parent), topicName(topic), record(record), toolTipStyle(LightToolTipStyle())
{
}

KeyValueItem::~KeyValueItem()
{
    // The dialog is created without a parent, so Qt's child cleanup does not reach it and it is
    // deleted here; the labels and button are children of this widget and are freed by Qt.
    delete convertDialog;
}

// The order matters: the dialog exists before the button whose click uses it, and the layout comes
// last because it adds all four child widgets.
void KeyValueItem::CreateKeyValueItem()
{
    setObjectName("keyValueItem");
    setFixedHeight(20);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_StyledBackground);
    InitKey();
    InitValue();
    InitTransformDialog();
    InitTransformButton();
    InitBlankLabel();
    InitKeyValueItemLayout();
}

void KeyValueItem::InitKey()
{
    keyLabel = new EditLabel(this);
    keyLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    keyLabel->InitEditLabel(false);
    // Object name, alignment, font and styles are applied only when the editable label has a
    // display label.
    if (QLabel* display = keyLabel->GetDisplayLabel()) {
        display->setObjectName("keyLabel");
        display->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        keyLabel->GetEditor()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        keyLabel->setMinimumWidth(44);
        keyLabel->setFixedHeight(labelHeight);
        QFont font;
        font.setPixelSize(12);
        keyLabel->GetEditor()->setFont(font);
        CommonHelper::SetStyleSheet(keyStyleSheet, display);
        display->setStyleSheet(display->styleSheet() + toolTipStyle);
    }
    connect(keyLabel, &EditLabel::SignalConfigChanged, this, &KeyValueItem::SignalConfigChanged);
}

void KeyValueItem::InitValue()
{
    valueLabel = new QLabel(this);
    valueLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    valueLabel->setObjectName("valueLabel");
    valueLabel->setAlignment(Qt::AlignLeft);
    // Values come from messages: never rendered as rich text.
    valueLabel->setTextFormat(Qt::PlainText);
    valueLabel->setMinimumWidth(swatchWidth);
    valueLabel->setFixedHeight(labelHeight);
    CommonHelper::SetStyleSheet(keyStyleSheet, valueLabel);
    valueLabel->setStyleSheet(valueLabel->styleSheet() + toolTipStyle);
}

void KeyValueItem::InitTransformDialog()
{
    // No parent is given, so exec() shows a separate modal window.
    convertDialog = new MsgTransformDialog(nullptr);
    connect(convertDialog, &MsgTransformDialog::ConvertConstants, this, &KeyValueItem::SignalConfigChanged);
    // One dialog signal feeds two receivers: the configuration-changed signal is forwarded, and
    // the picked pairs are stored for SetValueText.
    connect(convertDialog, &MsgTransformDialog::ConvertConstants, this, &KeyValueItem::ConvertConstants);
    connect(convertDialog, &MsgTransformDialog::Closed, this, &KeyValueItem::OnTransformDialogClosed);
}

void KeyValueItem::InitTransformButton()
{
    transformButton = new QPushButton(this);
    transformButton->setObjectName("transformButton");
    transformButton->setFixedSize(16, 16);
    // Checkable, so the button stays pressed while the dialog is open; OnTransformDialogClosed
    // releases it.
    transformButton->setCheckable(true);
    transformButton->hide();
    connect(transformButton, &QPushButton::clicked, this, &KeyValueItem::OnConvertConstants);
    CommonHelper::SetStyleSheet(buttonStyleSheet, transformButton);
}

void KeyValueItem::InitBlankLabel()
{
    // Holds the button's 16×16 slot while the button is hidden, so the key and value widths do not
    // jump on hover.
    blankLabel = new QLabel(this);
    blankLabel->setFixedSize(16, 16);
    blankLabel->setObjectName("blankLabel");
    CommonHelper::SetStyleSheet(buttonStyleSheet, blankLabel);
}

void KeyValueItem::InitKeyValueItemLayout()
{
    layout = new QHBoxLayout();
    layout->addWidget(keyLabel);
    layout->addWidget(valueLabel);
    layout->addWidget(transformButton);
    layout->addWidget(blankLabel);
    layout->setContentsMargins(1, 0, 1, 0);
    setLayout(layout);
}

void KeyValueItem::SetValueText(const std::string& text)
{
    if (valueLabel == nullptr) {
        return;
    }
    // The full text is stored before truncation so that resizeEvent can redraw it later.
    valueText = text;
    QString shown = QString::fromStdString(text);
    if (shown.size() > kMaxShownText) {
        shown.truncate(kMaxShownText);
    }
    bool ok = false;
    // Only a whole base-10 integer is looked up. With "2" and the pairs {(2,"A"),(2,"B")} the loop
    // does not stop at the first hit, so "B" is shown: the last matching pair wins.
    const int number = shown.toInt(&ok, 10);
    if (ok) {
        for (const auto& pair : convertConstants) {
            if (pair.first == number) {
                shown = pair.second;
            }
        }
    }
    // Every 100 ms the grid sets mostly the same values: an unchanged text at an unchanged
    // width is already on show (measuring long texts is the costly part).
    if (shownValid && shown == lastShown && valueLabel->width() == lastValueWidth) {
        return;
    }
    shownValid = true;
    lastShown = shown;
    lastValueWidth = valueLabel->width();
    // The tool tip carries the whole shown text, while the label itself may be cut short below.
    valueLabel->setToolTip(PlainToolTip(ToolTipFeedLine(shown)));
    QFontMetrics metrics(valueLabel->font());
    // Elision is needed only when the text is wider than the label; for example, a 300-pixel text
    // in a 120-pixel label ends in "…" at 120 pixels.
    if (metrics.boundingRect(shown).width() > valueLabel->width()) {
        valueLabel->setText(metrics.elidedText(shown, Qt::ElideRight, valueLabel->width()));
    } else {
        valueLabel->setText(shown);
    }
}

void KeyValueItem::SetKeyText(const std::string& text)
{
    if (keyLabel == nullptr) {
        return;
    }
    // An edit the record refused leaves the label showing the edited text: it is drawn again.
    if (keyValid && text == keyText && keyLabel->width() == lastKeyWidth &&
        keyLabel->GetDisplayText() == shownKeyText) {
        return;
    }
    keyValid = true;
    // The width is recorded before drawing, and the display text is read back afterwards, so that
    // the check above compares against what the label really shows.
    lastKeyWidth = keyLabel->width();
    keyLabel->SetDisplayText(text, true, false);
    keyText = text;
    shownKeyText = keyLabel->GetDisplayText();
}

void KeyValueItem::SetValueColor(const QColor& color)
{
    if (valueLabel == nullptr) {
        return;
    }
    // A swatch has a fixed width, and clearing shownValid makes the next SetValueText draw again
    // instead of trusting its cache.
    valueLabel->setFixedWidth(swatchWidth);
    shownValid = false;
    valueLabel->setStyleSheet(QString("QLabel{background:%1;}").arg(color.name(QColor::HexArgb)) + toolTipStyle);
    valueLabel->setToolTip(ColorToolTip(color));
}

void KeyValueItem::SetOriginalKey(const QString& key)
{
    if (keyLabel != nullptr && key != keyLabel->GetOriginalKey()) {
        keyLabel->SetOriginalKey(key);
    }
}

void KeyValueItem::SetKeyIndex(int index)
{
    if (keyLabel != nullptr) {
        keyLabel->SetEditIndex(index);
    }
}

void KeyValueItem::SetAlignment(const Qt::Alignment& alignment)
{
    if (keyLabel != nullptr) {
        keyLabel->SetAlignment(alignment);
    }
    if (valueLabel != nullptr) {
        valueLabel->setAlignment(alignment | Qt::AlignVCenter);
    }
}

void KeyValueItem::SetBackgroundColor(const QString& color)
{
    backgroundColor = color;
    SetBgColor(color);
}

void KeyValueItem::SetBgColor(const QString& color)
{
    setStyleSheet(QString("QWidget#keyValueItem{background-color:%1;}").arg(color));
    if (keyLabel != nullptr) {
        keyLabel->SetKeyStyleSheet(color);
    }
    // While the hover colour is the background, the value text is grey (#999999); otherwise it
    // uses the current text colour.
    SetValueStyleSheet(color, color == "#F9DCD0" ? QString("#999999") : textColor);
}

void KeyValueItem::SetKeyValueStyleSheet(const QString& color)
{
    // Any colour other than "white" gets the dark tool-tip style; textColor changes only for
    // "white" and "#0F0F0F" and keeps its old value for any other colour.
    toolTipStyle = color == "white" ? LightToolTipStyle() : DarkToolTipStyle();
    if (keyLabel != nullptr) {
        keyLabel->SetKeyStyleSheet(color);
    }
    if (color == "white") {
        textColor = "#333333";
    } else if (color == "#0F0F0F") {
        textColor = "#FFFFFF";
    }
    SetValueStyleSheet(color, textColor);
}

void KeyValueItem::SetValueStyleSheet(const QString& background, const QString& color)
{
    // An empty background or text colour leaves the current style sheet untouched.
    if (valueLabel == nullptr || background.isEmpty() || color.isEmpty()) {
        return;
    }
    valueLabel->setStyleSheet(QString("QLabel#valueLabel{background-color:%1;font-family: Ubuntu;font-size: 12px;"
                                      "color: %2;line-height: 16px;font-weight: 400;}")
                                  .arg(background, color) +
                              toolTipStyle);
}

void KeyValueItem::ConvertConstants(const QVector<QPair<int32_t, QString>>& constants)
{
    convertConstants = constants;
}

void KeyValueItem::OnConvertConstants()
{
    // The topic's constants are looked up on each click, so the dialog lists the current ones,
    // with the stored pairs preselected; exec() blocks until the dialog closes.
    const QVector<QPair<int, QString>> constants = TopicConstants(record, topicName);
    if (convertDialog == nullptr) {
        return;
    }
    convertDialog->ResetConvertConstants(constants);
    convertDialog->SetSelectedConvertConstants(convertConstants);
    convertDialog->exec();
}

void KeyValueItem::OnTransformDialogClosed()
{
    if (transformButton != nullptr) {
        transformButton->setChecked(false);
    }
}

void KeyValueItem::enterEvent(QEvent* /*event*/)
{
    hovered = true;
    // The button appears only for fields flagged as needing conversion, and it takes the blank
    // label's slot.
    if (needConvert && transformButton != nullptr && blankLabel != nullptr) {
        transformButton->show();
        blankLabel->hide();
    }
    SetBgColor(hoverColor);
}

void KeyValueItem::leaveEvent(QEvent* /*event*/)
{
    hovered = false;
    if (needConvert && transformButton != nullptr && blankLabel != nullptr) {
        transformButton->hide();
        blankLabel->show();
    }
    // The saved background from SetBackgroundColor is restored; SetBgColor alone does not change
    // it.
    SetBgColor(backgroundColor);
}

void KeyValueItem::paintEvent(QPaintEvent* /*event*/)
{
    // The whole rectangle is filled with the hover or the saved colour, so the item's background
    // follows hover state as well as the style sheet.
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(hovered ? hoverColor : backgroundColor));
    painter.drawRect(0, 0, width(), height());
}

void KeyValueItem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Replaying the stored texts elides them again for the new width; the width checks in both
    // setters keep these calls from being skipped.
    SetKeyText(keyText);
    SetValueText(valueText);
}

}  // namespace tarnview
