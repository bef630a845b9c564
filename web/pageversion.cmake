# Writes the service worker (sw.js) from its template with the page's version: a digest of
# every file it keeps, so any rebuild that changes one of them changes sw.js.
#   cmake -DSITE=DIR -DTEMPLATE=sw.js.in -DFILES=a,b,c -P pageversion.cmake
string(REPLACE "," ";" FILES "${FILES}")
set(all "")
set(quoted "")
foreach(f IN LISTS FILES)
  file(SHA256 "${SITE}/${f}" digest)
  string(APPEND all "${f}:${digest}\n")
  if(quoted)
    string(APPEND quoted ", ")
  endif()
  string(APPEND quoted "'${f}'")
endforeach()
string(SHA256 version "${all}")
string(SUBSTRING "${version}" 0 16 PAGE_VERSION)
set(PAGE_FILES "${quoted}")
configure_file("${TEMPLATE}" "${SITE}/sw.js" @ONLY)
