# Writes constants.js, what the page's scripts share with the program's C++, from the C++ itself:
# the start screen's actions (web/actions.h), the modifier bits of a key press
# (device/backend/include/backend/webkeys.h), the keys' USB HID usages (device/backend/include/backend/keymap.h) and the format
# strings of the programs' messages the page puts in its own words (editor/editor.cpp,
# strokes/report.cpp). It also writes a C++ file of static_asserts that every number written to
# constants.js is the one the compiler sees: the page's build compiles it, so the two sides cannot
# disagree without the build failing.
# Usage: cmake -Dsource=DIR -Djs=FILE -Dcheck=FILE -P constants.cmake

# The `inline constexpr int NAME = VALUE;` of `namespace NAME {` in HEADER, as "NAME: VALUE"
# entries (OUT) and static_asserts (ASSERTS).
function(readnamespace header namespace out asserts)
  file(READ ${source}/${header} text)
  string(FIND "${text}" "namespace ${namespace} {" at)
  if(at LESS 0)
    message(FATAL_ERROR "${header}: no namespace ${namespace}")
  endif()
  string(SUBSTRING "${text}" ${at} -1 text)
  # The namespace's constants come before its first function's body.
  string(REGEX MATCH "^[^}]*" text "${text}")
  # (A match's ";" would split CMake's list: the pattern stops before it.)
  string(REGEX MATCHALL "inline constexpr int [a-z0-9_]+ = [0-9]+" lines "${text}")
  if(NOT lines)
    message(FATAL_ERROR "${header}: no constants in namespace ${namespace}")
  endif()
  set(entries "")
  set(checks "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "inline constexpr int ([a-z0-9_]+) = ([0-9]+)" "\\1" name "${line}")
    string(REGEX REPLACE "inline constexpr int ([a-z0-9_]+) = ([0-9]+)" "\\2" value "${line}")
    string(APPEND entries "    ${name}: ${value},\n")
    string(APPEND checks "static_assert(${namespace}::${name} == ${value});\n")
  endforeach()
  set(${out} "${entries}" PARENT_SCOPE)
  set(${asserts} "${checks}" PARENT_SCOPE)
endfunction()

# The string literal of FILE (adjacent literals joined, as the compiler joins them) that holds
# PHRASE, as a JavaScript string (OUT).
function(readformat file phrase out)
  file(READ ${source}/${file} text)
  string(REGEX REPLACE "\"[ \t\r\n]*\"" "" text "${text}")
  string(REGEX MATCH "\"[^\"]*${phrase}[^\"]*\"" literal "${text}")
  if(NOT literal)
    message(FATAL_ERROR "${file}: no message holds \"${phrase}\"")
  endif()
  string(REPLACE "\\n\"" "\"" literal "${literal}")
  set(${out} "${literal}" PARENT_SCOPE)
endfunction()

readnamespace(web/actions.h action actions actions_check)
readnamespace(device/backend/include/backend/webkeys.h webmodifier modifiers modifiers_check)
readnamespace(device/backend/include/backend/keymap.h hid usages usages_check)
readformat(editor/editor.cpp "the last drawing is kept as" kept)
readformat(editor/editor.cpp "cannot keep the last drawing as" cannot_keep)
readformat(strokes/report.cpp "holds no strokes" empty)
readformat(strokes/report.cpp "the drawing before the editor's last run is in" empty_kept)
readformat(strokes/report.cpp "the rest was not loaded" truncated)

file(WRITE ${js} "\
// What the page shares with the program, written by the build from the program's C++ (see
// web/constants.cmake): change it there.

// The start screen's choices, as the program's wait for one returns them.
export const action = Object.freeze({
${actions}});

// The modifier bits of a key press handed to the program.
export const modifier = Object.freeze({
${modifiers}});

// The USB HID usages of the keys the program knows, by position.
export const hid = Object.freeze({
${usages}});

// The programs' messages the page says in its own words, as printf formats (%s, %d).
export const message = Object.freeze({
    kept: ${kept},
    cannot_keep: ${cannot_keep},
    empty: ${empty},
    empty_kept: ${empty_kept},
    truncated: ${truncated},
});
")

file(WRITE ${check} "\
// Every number in the page's constants.js, as the compiler sees it (written by constants.cmake).
#include \"actions.h\"
#include \"backend/keymap.h\"
#include \"backend/webkeys.h\"

${actions_check}${modifiers_check}${usages_check}")
