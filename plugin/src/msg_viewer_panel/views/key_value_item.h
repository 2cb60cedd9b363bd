/*
 * Declares the widget that shows one key and value of a topic inside a key-value grid, together
 * with its optional integer-to-name conversion. The parent creates it, calls CreateKeyValueItem,
 * then sets colours, alignment and key index and pushes text on every refresh. The getters expose
 * the child widgets and the cached state to the caller. The last group of fields records what was
 * last drawn, so repeated setter calls with the same text and the same width are skipped.
 */
#ifndef TARNVIEW_MSG_VIEWER_PANEL_VIEWS_KEY_VALUE_ITEM_H
#define TARNVIEW_MSG_VIEWER_PANEL_VIEWS_KEY_VALUE_ITEM_H

#include <cstdint>
#include <string>

#include <QColor>
#include <QPair>
#include <QString>
#include <QVector>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace tarnview {

class EditLabel;
class MsgRecord;
class MsgTransformDialog;

// One cell of a key-value grid: the field's key (renamable), its latest value (cut to 3000
// characters, elided to the cell, whole in the tool tip) or a colour swatch, and for
// integer-like fields a button that opens "Convert Constants". Bare until CreateKeyValueItem.
// GUI thread only.
class KeyValueItem : public QWidget {
    Q_OBJECT

public:
    KeyValueItem(const std::string& topic, MsgRecord& record, QWidget* parent = nullptr);
    ~KeyValueItem() override;

    void CreateKeyValueItem();
    void InitKey();
    void InitValue();
    void InitTransformDialog();
    void InitTransformButton();
    void InitBlankLabel();
    void InitKeyValueItemLayout();
    void SetKeyText(const std::string& text);
    std::string GetKeyText() const { return keyText; }
    void SetValueText(const std::string& text);
    std::string GetValueText() const { return valueText; }
    void SetValueColor(const QColor& color);
    void SetOriginalKey(const QString& key);
    void SetKeyIndex(int index);
    // Decides whether hovering shows the constants button; the button stays hidden unless this is
    // set.
    void SetIsNeedConvertConstants(bool need) { needConvert = need; }
    bool GetIsNeedConvertConstants() const { return needConvert; }
    void SetAlignment(const Qt::Alignment& alignment);
    void SetBackgroundColor(const QString& color);
    void SetBgColor(const QString& color);
    void SetKeyValueStyleSheet(const QString& color);
    void SetValueStyleSheet(const QString& background, const QString& color);
    QVector<QPair<int32_t, QString>> GetConvertConstants() const { return convertConstants; }

    EditLabel* GetKeyLabel() const { return keyLabel; }
    QLabel* GetValueLabel() const { return valueLabel; }
    QPushButton* GetTransformButton() const { return transformButton; }
    QLabel* GetBlankLabel() const { return blankLabel; }
    MsgTransformDialog* GetDialog() const { return convertDialog; }
    QString GetBackgroundColor() const { return backgroundColor; }
    QString GetTextColor() const { return textColor; }
    QString GetToolTipStyle() const { return toolTipStyle; }
    bool IsHovered() const { return hovered; }

signals:
    void SignalConfigChanged();

public slots:
    void ConvertConstants(const QVector<QPair<int32_t, QString>>& constants);
    void OnConvertConstants();
    void OnTransformDialogClosed();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString keyStyleSheet = ":/tableKeyValue/key_value_word.qss";
    QString buttonStyleSheet = ":/tableKeyValue/key_value_item.qss";
    // Also compared against in SetBgColor, where this background turns the value text grey.
    QString hoverColor = "#F9DCD0";
    // Minimum width of the value label, and the fixed width of a colour swatch.
    int swatchWidth = 32;
    int labelHeight = 16;
    QHBoxLayout* layout = nullptr;
    EditLabel* keyLabel = nullptr;
    QLabel* valueLabel = nullptr;
    QPushButton* transformButton = nullptr;
    QLabel* blankLabel = nullptr;
    MsgTransformDialog* convertDialog = nullptr;
    const std::string& topicName;
    MsgRecord& record;
    // Pairs of integer and replacement text; on a duplicate integer, the later pair wins in
    // SetValueText.
    QVector<QPair<int32_t, QString>> convertConstants;
    // keyText and valueText keep the full texts last set (the value before truncation), so
    // resizeEvent can redraw them.
    std::string keyText;
    std::string valueText;
    bool needConvert = false;
    bool hovered = false;
    // The resting background, restored on mouse leave and used by paintEvent when not hovered.
    QString backgroundColor = "white";
    QString textColor = "#333333";
    QString toolTipStyle;
    // What the labels show now, to skip an unchanged refresh.
    bool shownValid = false;
    QString lastShown;
    int lastValueWidth = -1;
    bool keyValid = false;
    int lastKeyWidth = -1;
    std::string shownKeyText;  // the label's text as this item last drew it
};

}  // namespace tarnview

#endif
