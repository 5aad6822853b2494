# Writes the service worker into the page's folder: the list of the files it keeps (every file
# there but itself) and a cache name made from their content, so that any change to any of them
# makes a new worker and a new cache.
# Usage: cmake -Dpage=FOLDER -Dtemplate=sw.js -P serviceworker.cmake
file(GLOB files LIST_DIRECTORIES false RELATIVE ${page} ${page}/*)
list(REMOVE_ITEM files sw.js)
list(SORT files)
set(digests "")
set(PAGE_FILES "\"./\"")
foreach(file IN LISTS files)
  file(SHA256 ${page}/${file} digest)
  string(APPEND digests "${file} ${digest}\n")
  string(APPEND PAGE_FILES ", \"${file}\"")
endforeach()
string(SHA256 PAGE_HASH "${digests}")
string(SUBSTRING ${PAGE_HASH} 0 16 PAGE_HASH)
configure_file(${template} ${page}/sw.js @ONLY)
