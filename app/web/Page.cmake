# The program as a web page: titlescreen.html with its .js and .wasm, the
# page's own script and style sheet (titlescreen-page.js, titlescreen.css:
# nothing inline, for hosts that forbid it), the sample pictures beside them
# (fetched by the page at start), the
# program's icon as the page's (titlescreen.png, the 32 x 32 drawing
# itself), and the same page again as index.html, for hosts that serve a
# folder by it.
set(web_dir ${CMAKE_CURRENT_SOURCE_DIR}/web)
set(page_dir ${CMAKE_CURRENT_BINARY_DIR})
list(TRANSFORM TITLESCREEN_PICTURES REPLACE "(.+)" "'\\1'" OUTPUT_VARIABLE pictures)
list(JOIN pictures ", " pictures)
configure_file(${web_dir}/pictures.js.in ${page_dir}/pictures.js @ONLY)
set_target_properties(titlescreen PROPERTIES SUFFIX .html)
target_link_options(titlescreen PRIVATE
  "SHELL:--shell-file ${web_dir}/shell.html" "SHELL:--pre-js ${page_dir}/pictures.js"
  -sMINIFY_HTML=0 -sFORCE_FILESYSTEM=1 -sEXIT_RUNTIME=1)
set_property(TARGET titlescreen APPEND PROPERTY LINK_DEPENDS
             ${web_dir}/shell.html ${page_dir}/pictures.js)

list(TRANSFORM TITLESCREEN_PICTURES PREPEND ${page_dir}/ OUTPUT_VARIABLE page_pictures)
add_custom_command(
  OUTPUT ${page_pictures}
  COMMAND ${CMAKE_COMMAND} -E copy ${TITLESCREEN_SAMPLES} ${page_dir}
  DEPENDS ${TITLESCREEN_SAMPLES}
  VERBATIM)
set(page_files ${web_dir}/titlescreen-page.js ${web_dir}/titlescreen.css)
set(page_copies ${page_dir}/titlescreen-page.js ${page_dir}/titlescreen.css)
add_custom_command(
  OUTPUT ${page_copies}
  COMMAND ${CMAKE_COMMAND} -E copy ${page_files} ${page_dir}
  DEPENDS ${page_files}
  VERBATIM)
add_custom_command(
  OUTPUT ${page_dir}/titlescreen.png
  COMMAND ${TITLESCREEN_RUN_makeicon} ${PROJECT_SOURCE_DIR}/resources/icon.txt 32
          ${page_dir}/titlescreen.png
  DEPENDS ${TITLESCREEN_RUN_makeicon} ${PROJECT_SOURCE_DIR}/resources/icon.txt
  COMMENT "Drawing the page's icon"
  VERBATIM)
add_custom_command(
  OUTPUT ${page_dir}/index.html
  COMMAND ${CMAKE_COMMAND} -E copy ${page_dir}/titlescreen.html ${page_dir}/index.html
  DEPENDS titlescreen
  VERBATIM)
add_custom_target(web_page ALL DEPENDS ${page_pictures} ${page_copies} ${page_dir}/index.html
                                       ${page_dir}/titlescreen.png)

install(FILES ${page_dir}/titlescreen.js ${page_dir}/titlescreen.wasm ${page_dir}/index.html
              ${page_dir}/titlescreen.png ${page_copies} DESTINATION ${CMAKE_INSTALL_BINDIR})
