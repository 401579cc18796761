# The folders are layers, each a library that links only the layers below it:
#   base < streams < draw < translate < games < preview < services < programs (app/)
# A layer's public include folder is a folder of the build tree holding its own
# source folder alone (layers/<folder>/<folder>), so that "app/x.h" or
# "services/x.h" cannot be found from a folder below them: a layer sees only
# itself and what it links. tests/layering.cmake checks the includes themselves.
function(tessik_layer target folder)
  set(staging "${PROJECT_BINARY_DIR}/layers/${folder}")
  file(MAKE_DIRECTORY "${staging}")
  if(NOT EXISTS "${staging}/${folder}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${staging}/${folder}" SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${staging}>)
endfunction()
