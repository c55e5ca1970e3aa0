# Writes OUTPUT, a C++ file holding each of FILES (paths below PAGE_DIR) as bytes, for the inspector
# page: the binary serves its page without reading anything from disk.
#   cmake -DPAGE_DIR=... -DOUTPUT=... -DFILES=index.html,inspect.js -P EmbedPageFiles.cmake
set(types_html "text/html; charset=utf-8")
set(types_js "text/javascript; charset=utf-8")
set(types_css "text/css; charset=utf-8")

set(arrays "")
set(entries "")
set(n 0)
string(REPLACE "," ";" FILES "${FILES}")
foreach(name ${FILES})
  file(READ "${PAGE_DIR}/${name}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(LENGTH "${hex}" hexLength)
  math(EXPR length "${hexLength} / 2")
  get_filename_component(ext "${name}" LAST_EXT)
  string(SUBSTRING "${ext}" 1 -1 ext)
  string(APPEND arrays "const char kFile${n}[] = {${bytes}};\n")
  string(APPEND entries "    {\"/${name}\", \"${types_${ext}}\", {kFile${n}, ${length}}},\n")
  math(EXPR n "${n} + 1")
endforeach()

file(WRITE "${OUTPUT}.tmp" "// Generated from src/inspect/page by cmake/EmbedPageFiles.cmake.
#include \"inspect/PageFiles.h\"

namespace sprout::inspect {

namespace {
${arrays}
const PageFile kFiles[] = {
${entries}};
}  // namespace

const PageFile* FindPageFile(std::string_view path) {
  if (path == \"/\") path = \"/index.html\";
  for (const PageFile& file : kFiles)
    if (file.path == path) return &file;
  return nullptr;
}

}  // namespace sprout::inspect
")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT}.tmp" "${OUTPUT}")
