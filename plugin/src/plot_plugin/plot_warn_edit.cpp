/*
 * Implements the plot's weighted-length line edit. A Chinese character weighs 3 and any other
 * character weighs 1, and a text may weigh at most 120. Init must run first: it renames the
 * warning icon, applies the normal style, sets the starting length limit and connects both the
 * warning and text-change slots. The first text change installs the name check against the stored
 * list. Every text change then trims an over-heavy text and recomputes QLineEdit's character
 * limit. Warning changes from PlotGlobal switch between the red and normal style sheets and are
 * passed on to listeners.
 */
#include "plot_plugin/plot_warn_edit.h"

#include <algorithm>

#include <QLabel>

namespace tarnview {

namespace {
// Also the starting character limit set in Init, before any text exists to weigh.
constexpr int kMaxWeight = 120;

// Tests one UTF-16 code unit against the CJK Unified Ideographs range U+4E00 to U+9FA5.
bool IsChinese(QChar c)
{
    return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5;
}
}  // namespace

PlotWarnEdit::PlotWarnEdit(QWidget* parent)
    : LineEditWithWarnLabel(parent),
      normalStyle("QLineEdit {padding-left:4px; padding-right:0px;background: #FFFFFF;border:1px solid "
                  "rgba(217,217,217,1); border-radius:4px;font-family: Ubuntu; font-size:12px; "
                  "color:#333333;line-height: 16px; font-weight:400;}QLabel#warnLabel {background: "
                  "transparent;border:none;border-image:url(:/plotqrc/assets/image/warning.png);}"),
      warningStyle("QLineEdit {padding-left:4px; padding-right:0px;background: rgba(217,34,32,0.12);border: 1px "
                   "solid rgba(217,34,32,1); border-radius:4px;font-family:Ubuntu; font-size:12px; "
                   "color:#333333;line-height:16px; font-weight:400;}QLabel#warnLabel {background: "
                   "transparent;border:none;border-image:url(:/plotqrc/assets/image/warning.png);}")
{
}

void PlotWarnEdit::Init()
{
    // Names the first QLabel child so the style sheets' QLabel#warnLabel rule applies to it.
    if (auto* icon = findChild<QLabel*>()) {
        icon->setObjectName("warnLabel");
    }
    setStyleSheet(normalStyle);
    setMaxLength(kMaxWeight);
    connect(&global, &PlotGlobal::SignalWarningStatusChanged, this, &PlotWarnEdit::SlotWarningStatusChanged);
    connect(this, &QLineEdit::textChanged, this, &PlotWarnEdit::SlotTextChanged);
}

int PlotWarnEdit::TextWeight(const QString& text)
{
    int weight = 0;
    for (const QChar c : text) {
        weight += IsChinese(c) ? 3 : 1;
    }
    return weight;
}

// The lambda captures a copy of the current names list, so a later change to the list takes effect
// only when the check is installed again.
void PlotWarnEdit::InstallNameCheck()
{
    PlotGlobal* check = &global;
    const QStringList copy = names;
    SetContentVerificationFunction([check, copy](const QString& text) { return check->VerifyName(text, copy); });
}

void PlotWarnEdit::SetVerifyNames(const QStringList& value)
{
    names = value;
    if (checkInstalled) {
        InstallNameCheck();
    }
}

void PlotWarnEdit::SetVerifyContent()
{
    PlotGlobal* check = &global;
    SetContentVerificationFunction([check](const QString& text) { return check->VerifyContent(text); });
}

// The name check is installed lazily on the first text change. After that, SetVerifyNames
// reinstalls it on each list change.
void PlotWarnEdit::SlotTextChanged(const QString& text)
{
    if (!checkInstalled) {
        checkInstalled = true;
        InstallNameCheck();
    }
    // A text heavier than 120 (pasted) keeps its longest prefix within the weight; the
    // limit never drops below that prefix, so nothing typed or pasted is emptied.
    int weight = 0;
    int keep = 0;
    for (const QChar c : text) {
        const int next = weight + (IsChinese(c) ? 3 : 1);
        if (next > kMaxWeight) {
            break;
        }
        weight = next;
        ++keep;
    }
    const QString kept = text.left(keep);
    // Suppose 45 Chinese characters are pasted. Then 40 of them fit (weight 120) and keep is 40.
    // If GetChineseCount returns 40 for kept, the limit is max((60-40)*2, 40) = 40. The limit is
    // first set to max(40, 45) = 45, so setMaxLength does not cut the current text on its own.
    // setText then reruns this slot with 40 characters, and that second pass sets the limit to 40.
    const int limit = std::max((60 - PlotGlobal::GetChineseCount(kept)) * 2, kept.size());
    if (keep < text.size()) {
        setMaxLength(std::max(limit, text.size()));
        setText(kept);  // runs this slot again with the kept text
        return;
    }
    setMaxLength(limit);
}

// The single space is set with signals on, so the text-change handling runs on a non-empty text.
// The empty text is then set with the edit's signals blocked, so no handler sees it.
void PlotWarnEdit::ClearWarning()
{
    setText(" ");
    blockSignals(true);
    setText(QString());
    blockSignals(false);
    setFocus();
}

// The flag is stored and the style swapped before re-emitting, so listeners that call HasWarning
// get the new state.
void PlotWarnEdit::SlotWarningStatusChanged(bool hasWarning)
{
    warning = hasWarning;
    setStyleSheet(hasWarning ? warningStyle : normalStyle);
    emit SignalWarningStatusChanged(hasWarning);
}

}  // namespace tarnview
