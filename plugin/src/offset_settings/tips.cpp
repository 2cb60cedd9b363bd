/*
 * Draws a frameless, translucent tip widget: a picture with white text painted inside a set
 * rectangle. It also provides a question-mark label that shows its tip on a tooltip event and
 * hides it when the mouse leaves. SetTips::SetTipsFunc links a label to a tip and fills in the
 * tip's text, picture and text rectangle, plus the label's display offset, for one of three tip
 * kinds. The label places the tip by mapping its own position into the tip's parent and adding
 * that offset, so the label and the tip may sit in different widgets.
 */
#include "offset_settings/tips.h"

#include <QEvent>
#include <QPainter>

CustomTips::CustomTips(QWidget* parent) : QWidget(parent)
{
    // With a translucent background and no frame, the areas the picture leaves transparent show
    // what lies beneath instead of an opaque window rectangle.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}

void CustomTips::SetImageFileName(const QString& name)
{
    imageName_ = name;
    // The widget takes the picture's size at once, so it can be positioned before the first paint.
    // A name that loads no picture leaves the size unchanged.
    const QPixmap picture(name);
    if (!picture.isNull()) {
        resize(picture.size());
    }
}

// The text rectangle is in widget coordinates and is only read when painting. It may reach outside
// the widget (the offset tip uses y = -30); painting clips it to the widget.
void CustomTips::SetRect(int x, int y, int width, int height)
{
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
}

void CustomTips::paintEvent(QPaintEvent* event)
{
    // The picture is reloaded from imageName_ on every paint, and the widget is resized whenever
    // its size differs from the picture's.
    picture_.load(imageName_);
    if (!picture_.isNull() && size() != picture_.size()) {
        resize(picture_.size());
    }
    {
        // The painter lives in its own scope, so it is finished before the base paintEvent runs.
        QPainter painter(this);
        painter.drawPixmap(0, 0, picture_);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        // The text is one point smaller than the widget font, but a font of 1 point or less is
        // left as it is.
        if (font.pointSize() > 1) {
            font.setPointSize(font.pointSize() - 1);
        }
        painter.setFont(font);
        // No word-wrap flag is passed, so lines break only at the '\n' in the text. The block is
        // left-aligned and vertically centred in the rectangle.
        painter.drawText(QRect(x_, y_, width_, height_), Qt::AlignLeft | Qt::AlignVCenter, text_);
    }
    QWidget::paintEvent(event);
}

CustomQLabel::CustomQLabel(QWidget* parent) : QLabel(parent)
{
    // The label filters its own events, so the tooltip and leave events reach eventFilter below.
    installEventFilter(this);
}

void CustomQLabel::SetDisplayTipOffset(int x, int y)
{
    x_ = x;
    y_ = y;
}

// pos() is relative to the label's parent, so it is mapped into the tip's parent when both exist.
// For example, a label at (10,20) in a parent placed at (100,50) in the dialog, with offset
// (27,47), puts the tip at (137,117).
void CustomQLabel::ShowTips() const
{
    if (tips_ == nullptr) {
        return;
    }
    tips_->raise();
    tips_->show();
    QPoint position = pos();
    // The label sits in a nested layout; the tip is a child of the dialog.
    if (parentWidget() != nullptr && tips_->parentWidget() != nullptr) {
        position = parentWidget()->mapTo(tips_->parentWidget(), pos());
    }
    tips_->move(position + QPoint(x_, y_));
}

bool CustomQLabel::eventFilter(QObject* object, QEvent* event)
{
    if (object == this && event->type() == QEvent::ToolTip) {
        ShowTips();
        // Returning true consumes the tooltip event, so Qt shows no standard tooltip alongside the
        // picture tip.
        return true;
    }
    if (object == this && event->type() == QEvent::Leave && tips_ != nullptr) {
        // The leave event still passes on to QLabel after the tip is hidden.
        tips_->hide();
    }
    return QLabel::eventFilter(object, event);
}

void SetTips::SetTipsFunc(TipsType type, CustomQLabel* label, CustomTips* tips) const
{
    // label and tips are dereferenced without checks, so both must be non-null. Any type other
    // than TopicTips or TfTips, OffsetTips included, gets the offset tip.
    label->SetQuestionMarkTips(tips);
    int x = 0;
    int y = 0;
    switch (type) {
        case TopicTips:
            SetTopicTips(x, y, tips);
            break;
        case TfTips:
            SetTfTips(x, y, tips);
            break;
        default:
            SetOffsetTips(x, y, tips);
            break;
    }
    // The tip starts hidden and appears only when the label receives a tooltip event.
    tips->hide();
    label->SetDisplayTipOffset(x, y);
    label->setPixmap(QPixmap(questionMark_));
}

void SetTips::SetOffsetTips(int& x, int& y, CustomTips* tips) const
{
    tips->SetTips("A map generally uses a UTM reference\ncoordinate system with a point on the\nequator as the "
                  "origin. The values of X and\nY are the offsets in the X and Y directions\nbetween the original "
                  "and new coordinate\nsystems, and are used to display the\nobject location in the new "
                  "coordinate\nsystem.");
    tips->SetImageFileName(offsetBox_);
    // The 200-pixel-tall rectangle starts 30 pixels above the widget's top, so the eight text
    // lines are centred on a point 70 pixels down.
    tips->SetRect(25, -30, 300, 200);
    x = 17;
    y = -11;
}

void SetTips::SetTopicTips(int& x, int& y, CustomTips* tips) const
{
    tips->SetTips("In the topic list, select the topic to be offset\nbased on the specified offset value.");
    tips->SetImageFileName(topicsBox_);
    tips->SetRect(20, 10, 300, 35);
    x = 27;
    y = 47;
}

void SetTips::SetTfTips(int& x, int& y, CustomTips* tips) const
{
    tips->SetTips("In the TF tree, select a frame ID, which\nidentifies the frame to be offset based on\nthe "
                  "specified offset value.");
    tips->SetImageFileName(tfBox_);
    tips->SetRect(25, 10, 300, 50);
    x = 27;
    y = 47;
}
