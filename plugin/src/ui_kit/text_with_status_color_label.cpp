/*
 * SetText replaces the constructor's weight rule with a single colour rule: green for STATUS_OK,
 * red for anything else.
 */
#include "ui_kit/text_with_status_color_label.h"

TextWithStatusColorLabel::TextWithStatusColorLabel(const QString& text, QWidget* parent) : Label(text, parent)
{
    setStyleSheet("font-weight: 400");
}

void TextWithStatusColorLabel::SetText(const QString& text, TextWithStatusColorLabel::Status status)
{
    setStyleSheet(status == STATUS_OK ? "color: #4CBF69" : "color: #D93030");
    setText(text);
}
