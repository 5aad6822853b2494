// What the start screen asks the page's program to run: the codes the page hands back from its
// wait for a choice (the page's constants.js is written from this header).
#pragma once

namespace action {
inline constexpr int draw = 1;  // the editor, then the viewer on what was drawn
inline constexpr int view = 2;  // the viewer on the drawing as it is
}  // namespace action
