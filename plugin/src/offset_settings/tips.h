/*
 * Declares the picture tip widget, the question-mark label that shows it, and SetTips, which
 * configures a label and tip pair from fixed resource pictures. CustomTips keeps the text, picture
 * path and text rectangle for painting. CustomQLabel keeps a non-owning pointer to its tip and the
 * offset at which to place it. SetTips holds the resource paths and returns each kind's offset
 * through out-parameters.
 */
#ifndef TARNVIEW_OFFSET_SETTINGS_TIPS_H
#define TARNVIEW_OFFSET_SETTINGS_TIPS_H

#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QWidget>

// A picture tip: a dark box with a white explanatory text.
class CustomTips : public QWidget {
    Q_OBJECT
public:
    explicit CustomTips(QWidget* parent = nullptr);

    void SetTips(const QString& text) { text_ = text; }
    void SetImageFileName(const QString& name);
    void SetRect(int x, int y, int width, int height);
    const QString& Tips() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Refilled from imageName_ on every paint.
    QPixmap picture_;
    QString imageName_;
    QString text_;
    // Text rectangle in widget coordinates; it stays all zero until SetRect is called.
    int x_ = 0;
    int y_ = 0;
    int width_ = 0;
    int height_ = 0;
};

// A question mark that shows its tip while the mouse rests on it.
class CustomQLabel : public QLabel {
    Q_OBJECT
public:
    explicit CustomQLabel(QWidget* parent = nullptr);

    void SetQuestionMarkTips(CustomTips* tips) { tips_ = tips; }
    void SetDisplayTipOffset(int x, int y);
    QPoint GetDisplayTipOffset() const { return QPoint(x_, y_); }
    void ShowTips() const;
    CustomTips* Tips() const { return tips_; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    // Not owned. While it is null, ShowTips and the leave handling do nothing.
    CustomTips* tips_ = nullptr;
    // Added to the label's mapped position each time the tip is shown.
    int x_ = 0;
    int y_ = 0;
};

class SetTips {
public:
    // Any value other than TopicTips and TfTips falls through to the offset tip in SetTipsFunc.
    enum TipsType { OffsetTips = 0, TopicTips = 1, TfTips = 2 };

    void SetTipsFunc(TipsType type, CustomQLabel* label, CustomTips* tips) const;
    void SetOffsetTips(int& x, int& y, CustomTips* tips) const;
    void SetTopicTips(int& x, int& y, CustomTips* tips) const;
    void SetTfTips(int& x, int& y, CustomTips* tips) const;

private:
    // Qt resource paths, loaded by QPixmap when a tip is configured or painted.
    const QString questionMark_ = ":/icons/questionMarkPic.svg";
    const QString offsetBox_ = ":/icons/offsetBoxPic.svg";
    const QString topicsBox_ = ":/icons/topicsBoxPic.svg";
    const QString tfBox_ = ":/icons/tfBoxPic.svg";
};

#endif
