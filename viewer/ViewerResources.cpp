/*
 * Builds the viewer's dialog template and soft-key menus as data in code. RunViewer attaches the
 * table to the module before DoModal asks for the dialog by its id. The four fields carry no text
 * here, while the three labels do.
 */
#include "viewer/ViewerResources.h"

#include "base/SystemNames.h"
#include "platform/WindowDialogs.h"
#include "platform/WindowManager.h"

namespace corv::viewer {

// The table is a function-local static, built on the first call and kept until exit, so the
// address RunViewer hands over stays valid. The caption must remain the constant FindRunningViewer
// searches for, or a second start would wait 5000 ms and open another dialog. Rows are 9 units
// high and touch: y = 1 + 9 = 10, and so on to 55.
const ModuleResources& ViewerResources() {
  // clang-format off
  static const ModuleResources resources{
      .dialogs = {{
          .id = kNotificationDialog,
          .caption = names::kViewerCaption,
          .style = WS_POPUP | WS_CAPTION | DS_SETFONT,
          .cx = 114,
          .cy = 116,
          .fontFace = u"Segoe",
          .pointSize = 9,
          .items =
              {
                  {.id = kAccountLabel, .className = u"static", .text = u"%bAccount:", .x = 2, .y = 1, .cx = 110, .cy = 9},
                  {.id = kAccountField, .className = u"static", .x = 2, .y = 10, .cx = 110, .cy = 9},
                  {.id = kTimeField, .className = u"static", .x = 2, .y = 19, .cx = 110, .cy = 9},
                  {.id = kFromLabel, .className = u"static", .text = u"%bFrom:", .x = 2, .y = 28, .cx = 110, .cy = 9},
                  {.id = kSenderField, .className = u"static", .x = 2, .y = 37, .cx = 110, .cy = 9},
                  {.id = kSubjectLabel, .className = u"static", .text = u"%bSubject:", .x = 2, .y = 46, .cx = 110, .cy = 9},
                  {.id = kSubjectField, .className = u"static", .x = 2, .y = 55, .cx = 110, .cy = 9},
              },
      }},
      .menus =
          {
              {kManyPendingMenu,
               {{u"Ignore", 0, {{u"Ignore", kIgnoreCommand}, {u"Ignore all", kIgnoreAllCommand}}},
                {u"Messaging", kMessagingCommand}}},
              {kOnePendingMenu, {{u"Ignore", kIgnoreCommand}, {u"Messaging", kMessagingCommand}}},
          },
  };
  // clang-format on
  return resources;
}

}  // namespace corv::viewer
