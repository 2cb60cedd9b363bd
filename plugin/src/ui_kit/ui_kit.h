#ifndef TARNVIEW_UI_KIT_UI_KIT_H
#define TARNVIEW_UI_KIT_UI_KIT_H

// Every widget of the UI kit. The kit's classes have no namespace; their
// style sheets and images are compiled in under ":/ui_kit_1_5/".
#include "ui_kit/background_rectangle.h"
#include "ui_kit/button.h"
#include "ui_kit/check_box.h"
#include "ui_kit/close_button.h"
#include "ui_kit/combo_box.h"
#include "ui_kit/combo_box_with_verification.h"
#include "ui_kit/content_verification.h"
#include "ui_kit/dir_browse_button.h"
#include "ui_kit/frameless_window.h"
#include "ui_kit/icon_button.h"
#include "ui_kit/icon_label.h"
#include "ui_kit/label.h"
#include "ui_kit/line.h"
#include "ui_kit/line_edit.h"
#include "ui_kit/line_edit_with_warn_label.h"
#include "ui_kit/list_widget.h"
#include "ui_kit/loading_indicator.h"
#include "ui_kit/message_box_button.h"
#include "ui_kit/name_label.h"
#include "ui_kit/password_line_edit.h"
#include "ui_kit/plain_text_edit.h"
#include "ui_kit/primary_button.h"
#include "ui_kit/progress_bar.h"
#include "ui_kit/scroll_bar.h"
#include "ui_kit/secondary_button.h"
#include "ui_kit/text_button.h"
#include "ui_kit/text_with_status_color_label.h"
#include "ui_kit/tool_tip.h"
#include "ui_kit/value_label.h"
#include "ui_kit/warn_label.h"

#endif  // TARNVIEW_UI_KIT_UI_KIT_H
