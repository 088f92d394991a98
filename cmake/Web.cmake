# The web build's own settings (Emscripten), all of them: included from the
# root CMakeLists.txt when the target is a web browser, before the folders
# are read. The page itself is app/web/; the backend's part is
# toolkit/sdl/Web*.cpp.

# --- Exceptions and memory --------------------------------------------------
# The toolkit reports failures by exceptions, which Emscripten leaves out
# unless asked for on every compile and link; pictures of any size need the
# memory to grow. Emscripten's small allocator (emmalloc) is enough for a
# program that allocates its pictures and frames at start and little after.
add_compile_options(-fexceptions)
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1 -sMALLOC=emmalloc)

# --- Bulk memory -------------------------------------------------------------
# Copies and fills of our own code become WebAssembly's memory.copy and
# memory.fill (one instruction each, run by the browser's own memmove)
# rather than calls into the C library's copy loop, which copies a word at
# a time and hands copies of 512 bytes or more to JavaScript. Every browser
# the page runs in, and node for the suites, has them.
add_compile_options(-mbulk-memory)
add_link_options(-mbulk-memory)

# --- Install layout ---------------------------------------------------------
# One folder that a web host serves as it is: the page with its pictures
# beside it, which is the folder the page fetches them from. The manual page
# and the free desktops' files have no place on a web host.
set(CMAKE_INSTALL_BINDIR .)
set(CMAKE_INSTALL_DOCDIR .)
set(TITLESCREEN_SAMPLES_DESTINATION .)
set(TITLESCREEN_DESKTOP_FILES OFF)

# --- The package: a .zip ----------------------------------------------------
# One folder: titlescreen.html (also as index.html), titlescreen.js,
# titlescreen.wasm, bkg1.bmp, op00.bmp, the README for a web host
# (doc/web-host.md), the licence and the news.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-web)
set(CPACK_STRIP_FILES OFF)
