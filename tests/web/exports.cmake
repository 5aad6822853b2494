# The served page's program exports none of the benchmark's functions (webbench*): they live in
# the benchmark's own build of the page. The program's known export webanimationopen is looked
# for the same way, so that a check that could see no export at all fails instead of passing.
# Usage: cmake -Dpage=FOLDER -P exports.cmake
foreach(file slova.js slova.wasm)
  if(NOT EXISTS ${page}/${file})
    message(FATAL_ERROR "${page}/${file}: not built")
  endif()
  file(STRINGS ${page}/${file} benchmarks REGEX "webbench")
  if(benchmarks)
    message(FATAL_ERROR "${page}/${file} exports benchmark functions")
  endif()
  file(STRINGS ${page}/${file} known REGEX "webanimationopen")
  if(NOT known)
    message(FATAL_ERROR "${page}/${file}: no export found, not even webanimationopen")
  endif()
endforeach()
message(STATUS "${page}: no benchmark function exported")
