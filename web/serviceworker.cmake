# Writes the service worker into the page's folder: the list of the files it keeps (every file
# there but itself, the compressed copies, the host's 404 page and the screenshots, which only
# an install dialog shows) and a cache name made from
# their content, so that any change to any of them makes a new worker and a new cache. Then
# writes 404.html, the page a host gives for an address it does not have, and beside every text
# file and the WebAssembly a copy compressed with gzip -9 (without name or time, so the same
# file always gives the same bytes), which a server sends to a browser that accepts gzip.
# Usage: cmake -Dpage=FOLDER -Dtemplate=sw.js [-Dsite=ADDRESS] -P serviceworker.cmake
file(GLOB files LIST_DIRECTORIES false RELATIVE ${page} ${page}/*)
list(FILTER files EXCLUDE REGEX "(^sw\\.js|^404\\.html|^screenshot-.*|\\.gz)$")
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

# The home the 404 page links to: the site's address when the build is given it, else the
# host's root.
if(NOT site)
  set(site "/")
endif()
file(WRITE ${page}/404.html "<!doctype html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">
<title>Not found — slova</title>
<style>:root { color-scheme: dark; } body { margin: 2rem; background: #000; color: #ddd;
  font: 100%/1.4 system-ui, sans-serif; } a { color: #4af; }</style>
</head>
<body>
<main>
<h1>Nothing here</h1>
<p>This address holds no page. <a href=\"${site}\">Go to slova</a> to draw a word and watch it
spin.</p>
</main>
</body>
</html>
")

find_program(gzip gzip REQUIRED)
list(APPEND files sw.js 404.html)
foreach(file IN LISTS files)
  if(file MATCHES "\\.(html|js|css|webmanifest|json|dat|txt|svg|wasm)$")
    execute_process(COMMAND ${gzip} -9 -n -c ${page}/${file} OUTPUT_FILE ${page}/${file}.gz
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
